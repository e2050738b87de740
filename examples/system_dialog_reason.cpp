// Not what an application does: to say why the system's dialog served, the examples ask the library's
// own decision (the functions its Show and the settings command use), so the reason cannot drift from
// what Show did. Only this file links the library's objects.
#include "outcome.h"

#include "base/elevation.h"
#include "folders/host_program.h"
#include "peer/candidates.h"
#include "folders/show_choice.h"

std::wstring SystemDialogReason(const std::wstring& libraryPath)
{
    if (!IsOrvpicker(libraryPath))
        return L"COM serves the dialog classes with " + libraryPath + L", not orvpicker";
    std::wstring program = orv::HostProgramKey();
    orv::DialogChoice choice = orv::ChooseDialog(program);
    if (!choice.picker)
        return choice.rule != orv::ProgramRule::None ? L"the rule for " + program + L" says so"
                                                     : L"\"Disabled\" is set";
    // Show's own test: Shift without Ctrl or Alt.
    if (GetKeyState(VK_SHIFT) < 0 && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0)
        return L"Shift was held";
    std::vector<orv::FileManagerCandidate> candidates =
        orv::FileManagerCandidates(orv::IsElevatedProcess(), libraryPath);
    if (candidates.back().verdict != orv::CandidateVerdict::Chosen)
    {
        std::wstring reason = L"no file manager was found";
        for (const orv::FileManagerCandidate& candidate : candidates)
        {
            if (candidate.verdict == orv::CandidateVerdict::NotSet)
                continue;
            std::string verdict = orv::CandidateVerdictText(candidate.verdict);
            std::string source = candidate.source;
            reason += L"; " + std::wstring(source.begin(), source.end()) + L": " + candidate.path + L" (" +
                      std::wstring(verdict.begin(), verdict.end()) + L")";
        }
        return reason;
    }
    return L"the file manager " + candidates.back().path +
           L" did not start, connect or report ready in time (the log says which)";
}
