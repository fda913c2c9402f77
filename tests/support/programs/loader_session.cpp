// The loading program with someone at its message box, for the tests of the
// distribution chain: the same work as KelvaraLoadProgram.exe, and every box
// it shows is answered OK and then appended, a line each ("<caption>:
// <text>"), to $ORVEX_SETUP_LOG. With $ORVEX_SESSION_SHOTS, the box is the
// desktop's own, pictured into that folder as "loader-<n>.png".

#include <unistd.h>

#include <fstream>
#include <string>

#include "installer/loader/loaderprogram.h"
#include "platform/ui/testing.h"
#include "tests/support/programs/session_log.h"

int main(int argc, char **argv)
{
    // A session that stops moving fails its test instead of holding it up.
    alarm(120);
    int result = 0;
    {
        ScriptedMessageBoxes boxes;
        if (const std::string shots = Env("ORVEX_SESSION_SHOTS"); !shots.empty())
            boxes.PictureInto(shots + "/loader");
        result = LoaderMain(argc, argv);
        if (const std::string log = Env("ORVEX_SETUP_LOG"); !log.empty())
            for (const ScriptedMessageBoxes::Shown &box : boxes.Boxes())
                std::ofstream(log, std::ios::app) << box.Caption << ": " << box.Text << "\n";
    }
    return result;
}
