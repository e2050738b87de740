// Framing first (escapes, stray CR, UTF-8), then the verb's catalogue entry: its field count and the
// form of each field.
#include "wire_rules.h"

#include "text/path_form.h"
#include "text/utf.h"

#include <cstdint>

namespace conformance
{
namespace
{

enum class Form
{
    Any,
    Decimal,
    // A control or item id: decimal within 32 bits; every such value is a valid id.
    Id,
    Bit,
    Path,
};

// The form of a verb's fields, the verb itself not counted. CheckLine derives the smallest and
// largest field count from it.
struct Rule
{
    const char* verb;
    std::vector<Form> fields;
    // Whether any number of paths may follow those fields.
    bool paths = false;
    // How many of the last fields may be left out.
    size_t optional = 0;
};

// Built once, on first use. "ready" takes one or two decimals, "sel" any number of paths including
// none, and "ok" one decimal followed by any number of paths.
const std::vector<Rule>& Catalogue()
{
    static const std::vector<Rule> rules = {
        // The window, and the protocol the file manager speaks, which it may leave out.
        {"ready", {Form::Decimal, Form::Decimal}, false, 1},
        {"folder", {Form::Path}},
        {"sel", {}, true},
        {"filename", {Form::Any}},
        {"type", {Form::Decimal}},
        {"check", {Form::Id, Form::Bit}},
        {"pick", {Form::Id, Form::Id}},
        {"button", {Form::Id}},
        {"edit", {Form::Id, Form::Any}},
        {"activating", {Form::Id}},
        {"overwrite", {Form::Path}},
        {"ok", {Form::Decimal}, true},
        {"cancel", {}},
    };
    return rules;
}

bool IsUtf8(std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size();)
    {
        unsigned char lead = bytes[i];
        // The leading bits give the sequence length: 0xE2 shifted right by 4 is 0xE, so 3 bytes. A
        // continuation byte in the lead position matches nothing and gets 0.
        size_t length = lead < 0x80           ? 1
                        : (lead >> 5) == 0x6  ? 2
                        : (lead >> 4) == 0xE  ? 3
                        : (lead >> 3) == 0x1E ? 4
                                              : 0;
        // Leads 0xC0 and 0xC1 could only encode values below 0x80, which belong in one byte.
        if (length == 0 || i + length > bytes.size() || (length == 2 && lead < 0xC2))
            return false;
        // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2 82
        // AC starts as 2, becomes 0x82 and ends as 0x20AC.
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k)
        {
            unsigned char next = bytes[i + k];
            if ((next >> 6) != 0x2)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // E0 80 80 would decode to 0, which is below 0x800 and so overlong. Surrogates and values
        // above 0x10FFFF, such as F4 90 80 80, are refused as well.
        bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// Works on the raw bytes, since decoding would hide a wrong escape, and stops at the first
// problem.
void CheckEscapes(std::string_view raw, std::vector<std::string>& problems)
{
    for (size_t i = 0; i < raw.size(); ++i)
    {
        if (raw[i] == '\r')
        {
            problems.push_back("a raw CR inside the message (CR is sent as backslash r)");
            return;
        }
        if (raw[i] != '\\')
            continue;
        // A backslash at the very end gets a tab as its follower, which is no valid escape letter,
        // so it is reported like any other bad escape.
        char next = i + 1 < raw.size() ? raw[i + 1] : '\t';
        if (next != '\\' && next != 't' && next != 'n' && next != 'r')
        {
            problems.push_back("a backslash not followed by \\, t, n or r (a backslash is sent doubled)");
            return;
        }
        // Steps over the escaped character, so the second half of a doubled backslash is not taken
        // for the start of a new escape.
        ++i;
    }
}

bool Fits(std::string_view field, Form form)
{
    switch (form)
    {
    case Form::Any:
        return true;
    case Form::Decimal:
        return IsDecimal(field);
    case Form::Id:
        return IsId(field);
    case Form::Bit:
        return field == "0" || field == "1";
    case Form::Path:
        return IsPickerPath(field);
    }
    return false;
}

const char* FormName(Form form)
{
    switch (form)
    {
    case Form::Decimal:
        return "a decimal number";
    case Form::Id:
        return "an id (decimal, at most 4294967295; none is never sent)";
    case Form::Bit:
        return "1 or 0";
    case Form::Path:
        return "a path in the protocol's form (or ::thispc)";
    default:
        return "text";
    }
}

} // namespace

bool IsDecimal(std::string_view field)
{
    // "0" passes, while "00", "07" and an empty field do not.
    if (field.empty() || field.size() > 20 || (field.size() > 1 && field[0] == '0'))
        return false;
    for (char c : field)
    {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

bool IsId(std::string_view field)
{
    // Two texts of ten digits compare as their numbers do, so 4294967295 passes and 4294967296
    // fails; anything shorter always fits.
    return IsDecimal(field) && (field.size() < 10 || (field.size() == 10 && field <= "4294967295"));
}

bool IsPickerPath(std::string_view field)
{
    return orv::AcceptedPickerPath(orv::ToUtf16(field)).has_value();
}

std::vector<std::string> CheckLine(std::string_view raw, orv::PickerMessage& message)
{
    std::vector<std::string> problems;
    std::string_view body = raw;
    // The CR is taken off after it is reported, so CheckEscapes does not report it a second time.
    if (!body.empty() && body.back() == '\r')
    {
        problems.push_back("ends in CR LF; a message ends with LF alone");
        body.remove_suffix(1);
    }
    CheckEscapes(body, problems);
    message = orv::DecodeMessage(body);
    for (const std::string& field : message)
    {
        // Checked after decoding, field by field; one bad field is enough for the report.
        if (!IsUtf8(field))
        {
            problems.push_back("a field that is not UTF-8");
            break;
        }
    }
    const Rule* rule = nullptr;
    for (const Rule& candidate : Catalogue())
    {
        if (message[0] == candidate.verb)
            rule = &candidate;
    }
    // Without a rule there is no field count or form to judge, so only the framing problems and
    // this one are returned.
    if (!rule)
    {
        problems.push_back("the verb \"" + message[0] +
                           "\" is not one the library takes from a file manager");
        return problems;
    }
    // Both counts include the verb: for "ready" fixed is 3 and least is 2, so a bare "ready" is
    // reported as having 0 fields, not 1 to 2.
    size_t fixed = rule->fields.size() + 1;
    size_t least = fixed - rule->optional;
    if (message.size() < least || (!rule->paths && message.size() > fixed))
        problems.push_back(message[0] + " has " + std::to_string(message.size() - 1) +
                           " fields after the verb, not " +
                           (rule->optional ? std::to_string(least - 1) + " to " : std::string()) +
                           std::to_string(fixed - 1) + (rule->paths ? " or more" : ""));
    // Surplus fields of a verb without paths are covered by the count problem above and are not
    // judged singly. For "ok", field 1 must be a decimal and each one from field 2 on a path.
    for (size_t i = 1; i < message.size() && (i < fixed || rule->paths); ++i)
    {
        Form form = i < fixed ? rule->fields[i - 1] : Form::Path;
        if (!Fits(message[i], form))
            problems.push_back(message[0] + " field " + std::to_string(i) + " is not " + FormName(form));
    }
    return problems;
}

} // namespace conformance
