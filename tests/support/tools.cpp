/*
 * Runs shell tools and reads back what they print. HaveTool asks the shell whether a name
 * resolves, and CommandOutput reads a pipe to its end, taking input from a temporary file when
 * some is given. PdfWords scans the tags of pdftotext's bbox output for pages and words,
 * PdfInkBelow scans the greymap that pdftoppm renders, and the numbered-word pair builds a text
 * and checks how it reads back.
 */
#include "tests/support/tools.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

bool HaveTool(const std::string &name)
{
    // command -v exits with 0 only when the shell finds the name; its output is discarded, so only
    // the exit status counts.
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string CommandOutput(const std::string &command)
{
    std::string output;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        // fread answers 0 both at end and on error, so either ends the loop; a popen that fails
        // leaves the output empty.
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

std::string CommandOutput(const std::string &command, const std::string &input)
{
    std::filesystem::path in = std::filesystem::temp_directory_path() / ("tool-input-" + std::to_string(getpid()));
    std::ofstream(in, std::ios::binary) << input;
    // The command's standard error is dropped, so only its standard output comes back.
    std::string output = CommandOutput(command + " < '" + in.string() + "' 2>/dev/null");
    std::filesystem::remove(in);
    return output;
}

std::vector<TPdfWord> PdfWords(const std::string &pdf)
{
    std::vector<TPdfWord> words;
    const std::string boxes = CommandOutput("pdftotext -bbox '" + pdf + "' -");
    // Searches for the attribute from the tag onward and parses the digits after its quote; an
    // attribute that is not found gives 0.
    auto number = [&](size_t from, const char *name) {
        const size_t at = boxes.find(name, from);
        return at == std::string::npos ? 0.0 : std::stod(boxes.substr(at + std::strlen(name)));
    };
    int page = 0;
    double height = 0;
    // A page tag sets the height that every word after it carries, until the next page tag.
    for (size_t at = 0; (at = boxes.find('<', at)) != std::string::npos; ++at) {
        if (boxes.compare(at, 6, "<page ") == 0) {
            ++page;
            height = number(at, "height=\"");
        } else if (boxes.compare(at, 6, "<word ") == 0) {
            const size_t start = boxes.find('>', at) + 1;
            const size_t end = boxes.find("</word>", start);
            words.push_back({ page, boxes.substr(start, end - start), number(at, "yMin=\""), number(at, "yMax=\""),
                height, number(at, "xMin=\"") });
        }
    }
    return words;
}

bool PdfInkBelow(const std::string &pdf, int page, double points)
{
    // One pixel a point: a grey map with a text header of magic, size and depth.
    const std::string pgm
        = CommandOutput("pdftoppm -gray -r 72 -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "'");
    std::istringstream in(pgm);
    std::string magic;
    int width = 0, height = 0, depth = 0;
    in >> magic >> width >> height >> depth;
    // get() skips the one whitespace byte after the depth, so tellg lands on the first pixel; each
    // pixel is one byte, row after row.
    in.get();
    const size_t start = static_cast<size_t>(in.tellg());
    // The height rounds to a pixel row: 700.4 points starts the scan at row 700, 700.5 at row 701.
    for (int y = std::max(0, static_cast<int>(points + 0.5)); y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (static_cast<unsigned char>(pgm[start + static_cast<size_t>(y) * width + x]) < 250)
                return true;
    return false;
}

std::string NumberedWords(int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += "w" + std::to_string(i) + (i % 250 == 0 && i < count ? "\r\n" : " ");
    return text;
}

std::string NumberedWordsFault(const std::vector<TPdfWord> &words, int count)
{
    // Order is checked before count, so a misplaced word is reported even when the count is also
    // wrong.
    for (size_t i = 0; i < words.size(); ++i)
        if (words[i].text != "w" + std::to_string(i + 1))
            return "page " + std::to_string(words[i].page) + ": " + words[i].text + " where w" + std::to_string(i + 1)
                + " belongs";
    if (words.size() != static_cast<size_t>(count))
        return std::to_string(words.size()) + " words of " + std::to_string(count);
    return {};
}

int64_t IoCounter(const std::string &ioFile, const std::string &name)
{
    std::ifstream io(ioFile);
    std::string key;
    int64_t value = 0;
    // Reads pairs such as "rchar: 123"; the first pair that does not parse ends the loop with -1.
    while (io >> key >> value)
        if (key == name + ":")
            return value;
    return -1;
}
