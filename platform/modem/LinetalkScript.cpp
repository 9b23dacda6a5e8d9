/*
 * Turns the text of a line simulation script into a LinetalkScript. Parse reads it line by line,
 * drops everything from '#' on, and dispatches on the first word; the lines after a "call" attach
 * their values to that call's Step until a "wait", "call" or "fail" ends it. The whole script is
 * built in a local copy and only assigned at the end, so a failing line leaves the object empty.
 * Load reads a file and passes its folder on so that relative fax files resolve against it.
 */
#include "LinetalkScript.h"

#include <fstream>
#include <sstream>

namespace
{
// Longest pause or ring gap a script may ask for: one hour.
constexpr long kMaxMs = 3600L * 1000;
constexpr long kMaxRings = 1000;

// Reads one integer in [0, max]; value starts at -1 so a failed read also fails the range check.
// "ring 5x" reads 5 here and leaves "x" for OnlyBlanksLeft to reject.
bool ReadNumber(std::istringstream& in, long max, int* out)
{
    long value = -1;
    if (!(in >> value) || value < 0 || value > max)
        return false;
    *out = int(value);
    return true;
}

// True when nothing but whitespace follows, so each command takes exactly its own arguments.
bool OnlyBlanksLeft(std::istringstream& in)
{
    std::string rest;
    return !(in >> rest);
}

// Keeps spaces inside the text but strips leading and trailing blanks and a trailing CR, so
// scripts saved with CRLF line ends read the same.
std::string RestOfLine(std::istringstream& in)
{
    std::string rest;
    std::getline(in >> std::ws, rest);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r'))
        rest.pop_back();
    return rest;
}

// Only a leading '/' makes a path absolute; anything else is joined to baseDir as written.
std::string Resolve(const std::string& file, const std::string& baseDir)
{
    return !file.empty() && file[0] == '/' ? file : baseDir + file;
}
} // namespace

bool LinetalkScript::Parse(const std::string& text, const std::string& baseDir, std::string* error)
{
    *this = LinetalkScript();
    LinetalkScript parsed;
    // Successive waits add up: "wait 100" then "wait 200" then "call" give that call waitMs 300. A
    // wait after the last step is never stored.
    int pendingWaitMs = 0;
    // -1 outside a call; set again by "wait" and "fail", so call attributes after them are
    // refused.
    int callIndex = -1; // the call the lines below describe
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& reason)
    {
        if (error)
            *error = "line " + std::to_string(lineNo) + ": " + reason;
        return false;
    };
    while (std::getline(lines, line))
    {
        ++lineNo;
        // A '#' anywhere ends the line, so caller-id text or a fax path cannot contain one.
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream in(line);
        std::string word;
        if (!(in >> word))
            continue;
        bool ok = true;
        if (word == "modem")
        {
            // A missing value leaves value empty, which falls through to the error below.
            std::string value;
            in >> value;
            if (value == "ok")
                parsed.detection = Detection::Ok;
            else if (value == "absent")
                parsed.detection = Detection::Absent;
            else if (value == "busy")
                parsed.detection = Detection::Busy;
            else
                return fail("modem wants ok, absent or busy");
        }
        else if (word == "audio")
        {
            std::string value;
            in >> value;
            if (value != "realtime" && value != "fast")
                return fail("audio wants realtime or fast");
            parsed.realTimeAudio = value == "realtime";
        }
        else if (word == "ringgap")
            ok = ReadNumber(in, kMaxMs, &parsed.ringGapMs);
        else if (word == "wait")
        {
            int ms = 0;
            ok = ReadNumber(in, kMaxMs, &ms);
            pendingWaitMs += ms;
            callIndex = -1;
        }
        else if (word == "call" || word == "fail")
        {
            Step step;
            step.kind = word == "call" ? Step::Kind::Call : Step::Kind::Fail;
            step.waitMs = pendingWaitMs;
            pendingWaitMs = 0;
            parsed.steps.push_back(step);
            // Points at the pushed step by index rather than pointer, as later push_back calls may
            // move the vector's storage.
            callIndex = step.kind == Step::Kind::Call ? int(parsed.steps.size()) - 1 : -1;
        }
        else if (word == "callerid" || word == "ring" || word == "fax" || word == "cut" ||
                 word == "giveup")
        {
            if (callIndex < 0)
                return fail(word + " outside a call");
            Step* call = &parsed.steps[size_t(callIndex)];
            if (word == "callerid")
            {
                call->callerId.push_back(RestOfLine(in));
                // The rest of the line was consumed, so the trailing-word check is skipped; an
                // empty caller-id line is accepted.
                continue;
            }
            if (word == "fax")
            {
                const std::string file = RestOfLine(in);
                if (file.empty())
                    return fail("fax wants a file");
                call->faxFile = Resolve(file, baseDir);
                continue;
            }
            if (word == "ring")
                ok = ReadNumber(in, kMaxRings, &call->rings);
            else
                ok = ReadNumber(in, kMaxMs, word == "cut" ? &call->cutAfterMs : &call->giveUpMs);
        }
        else
            return fail("unknown command " + word);
        if (!ok)
            return fail(word + " wants a number in range");
        if (!OnlyBlanksLeft(in))
            return fail("more than " + word + " expects");
    }
    *this = parsed;
    return true;
}

// A file that cannot be opened is not an error: the script is empty and true comes back with error
// untouched.
bool LinetalkScript::Load(const std::string& path, std::string* error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        *this = LinetalkScript();
        return true;
    }
    std::ostringstream text;
    text << file.rdbuf();
    // baseDir keeps the trailing slash, e.g. "/tmp/s/line.txt" gives "/tmp/s/"; a bare file name
    // gives an empty baseDir, so fax files resolve against the working folder.
    const size_t slash = path.rfind('/');
    const std::string baseDir =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return Parse(text.str(), baseDir, error);
}
