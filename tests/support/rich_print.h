#pragma once

// Printing a rich edit into a PDF that the tests read back with pdftotext.

#include <filesystem>
#include <string>

#include "platform/rich/comctrls.h"
#include "platform/ui/printers.h"

// The edit's whole text set in DejaVu Sans of the given size, printed under
// title into a fresh PDF of that name in the temporary folder; answers its path.
inline std::string PrintToPdf(TCustomRichEdit &edit, int points, const std::string &name, const std::string &title)
{
    edit.SelectAll();
    edit.SelAttributes()->SetName("DejaVu Sans");
    edit.SelAttributes()->SetSize(points);
    const std::string pdf = (std::filesystem::temp_directory_path() / name).string();
    std::filesystem::remove(pdf);
    Printer()->SetOutputFileName(pdf);
    edit.Print(title);
    Printer()->SetOutputFileName("");
    return pdf;
}
