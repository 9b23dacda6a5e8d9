#pragma once

#include "CjkFont.h"
#include "ProgramRunner.h"

#include <string>
#include <vector>

// Plain Ghostscript as the anchor of a conversion: the options the converter
// gives it for a PDF (page size, fit, the stand-in CJK font), so that the
// anchor does the converter's work and nothing more.
namespace GhostscriptAnchor
{
inline std::vector<std::string> Options()
{
    std::vector<std::string> args = {"-q",          "-dSAFER",      "-dNOPAUSE",
                                     "-sDEVICE=tiffg3", "-r204x196", "-g1728x2292",
                                     "-dFIXEDMEDIA", "-dFitPage",    "-dMaxStripSize=0"};
    const std::string cjkFont = CjkFont::SubstituteFile();
    if (!cjkFont.empty())
        args.push_back("-sCIDFSubstFont=" + cjkFont);
    return args;
}

// One plain Ghostscript run on a PDF, as a user would type it.
// Paths as the system spells them.
inline std::vector<std::string> Args(const std::string& document, const std::string& output)
{
    std::vector<std::string> args = Options();
    args.insert(args.end(), {"-dBATCH", "-sOutputFile=" + output, "-f", document});
    return args;
}

inline bool Run(const std::vector<std::string>& args, int timeoutMs)
{
    return ProgramRunner::Run(ProgramRunner::FindProgram("gs"), args, timeoutMs).Succeeded();
}
} // namespace GhostscriptAnchor
