// Reads the resident as a Show of this token would: the same name, the same open, the library's own
// facts and judgement. It writes nothing to the pipe, as a Show that refuses a resident writes nothing.
#include "resident_status.h"

#include "output.h"

#include "peer/candidates.h"
#include "peer/resident_handoff.h"
#include "peer/resident_trust.h"
#include "text/utf.h"
#include "wire/resident_pipe.h"

#include <windows.h>

namespace orvpick
{
namespace
{

// As the library opens it: read and write-data only, identification only, a bounded wait for an instance.
orv::UniqueFile OpenResident(const std::wstring& name, DWORD& error)
{
    ULONGLONG giveUp = GetTickCount64() + orv::kResidentOpenMs;
    for (;;)
    {
        orv::UniqueFile pipe(
            CreateFileW(name.c_str(), GENERIC_READ | FILE_WRITE_DATA, 0, nullptr, OPEN_EXISTING,
                        FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
        error = pipe ? 0 : GetLastError();
        ULONGLONG now = GetTickCount64();
        if (pipe || error != ERROR_PIPE_BUSY || now >= giveUp)
            return pipe;
        WaitNamedPipeW(name.c_str(), DWORD(giveUp - now));
    }
}

// What a program of the view, whose Show would start the expected image, does with the resident.
std::wstring Verdict(const orv::ResidentFacts& facts, const std::wstring& library)
{
    // The order counts: without a library or an expected image there is nothing to compare the
    // resident with, so JudgeResident is asked only after both checks.
    if (library.empty())
        return L"not served by orvpicker";
    if (facts.expectedImage.empty())
        return L"no file manager found, so no resident either";
    orv::ResidentVerdict verdict = orv::JudgeResident(facts);
    if (verdict == orv::ResidentVerdict::Trusted)
        return L"it serves their Shows";
    std::wstring why = orv::ToUtf16(orv::ResidentVerdictText(verdict));
    if (facts.serverQueryFailure)
        why += L" (" + orv::ToUtf16(facts.serverQueryFailure) + L")";
    // The expected path is added only here, where the reader needs it to see which image was
    // wanted.
    if (verdict == orv::ResidentVerdict::OtherImage)
        why += L": " + facts.expectedImage;
    return L"refused, " + why + L"; Show starts the file manager";
}

std::wstring Expected(bool elevated, const std::wstring& library)
{
    if (library.empty())
        return {};
    std::vector<orv::FileManagerCandidate> candidates = orv::FileManagerCandidates(elevated, library);
    return candidates.back().verdict == orv::CandidateVerdict::Chosen ? candidates.back().path
                                                                      : std::wstring();
}

} // namespace

void PrintResident(bool elevated, const std::wstring& library64, const std::wstring& library32)
{
    std::wstring name = orv::OwnResidentPipeName();
    Print(L"Resident file manager" + (name.empty() ? std::wstring() : L" (" + name + L")"));
    if (elevated)
    {
        Print(L"  not used: an elevated program never hands its Show to a running file manager");
        return;
    }
    if (name.empty())
    {
        Print(L"  unknown: this console's token cannot be read");
        return;
    }
    DWORD error = 0;
    orv::UniqueFile pipe = OpenResident(name, error);
    if (!pipe)
    {
        if (error == ERROR_FILE_NOT_FOUND)
            Print(L"  none runs: every Show starts the file manager");
        else if (error == ERROR_PIPE_BUSY)
            Print(L"  one runs, but no instance of its pipe was free within " +
                  std::to_wstring(orv::kResidentOpenMs) + L" ms: Show starts the file manager");
        else
            Print(L"  its pipe does not open (error " + std::to_wstring(error) +
                  L"): Show starts the file manager");
        return;
    }
    orv::PipeServerFacts server;
    orv::ResidentFacts facts64 = orv::GatherResidentFacts(pipe.get(), Expected(elevated, library64), server);
    Print(L"  running:      process " + std::to_wstring(server.pid) + L", " +
          (facts64.serverImage.empty() ? L"image unknown" : facts64.serverImage) + L", session " +
          std::to_wstring(facts64.server.session));
    orv::ResidentFacts facts32 = facts64;
    facts32.expectedImage = Expected(elevated, library32);
    std::wstring for64 = Verdict(facts64, library64);
    std::wstring for32 = Verdict(facts32, library32);
    if (for64 == for32)
        Print(L"  for programs: " + for64);
    else
    {
        Print(L"  64-bit:       " + for64);
        Print(L"  32-bit:       " + for32);
    }
}

} // namespace orvpick
