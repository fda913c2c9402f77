#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Debian's own tools that tests read our files back with (pdftotext, pandoc,
// unrtf ...): tools/bootstrap installs them, a test skips without them.
bool HaveTool(const std::string &name);

// What a shell command writes to standard output; input, when given, is fed
// to it on standard input through a temporary file.
std::string CommandOutput(const std::string &command);
std::string CommandOutput(const std::string &command, const std::string &input);

// The words of a PDF as pdftotext places them: page (from 1), text, the top
// and bottom of the word, the page's height and the word's left edge in points.
struct TPdfWord {
    int page;
    std::string text;
    double top, bottom, pageHeight;
    double left;
};
std::vector<TPdfWord> PdfWords(const std::string &pdf);

// count words "w1" .. "wN" in paragraphs of 250, which wrap into many lines.
std::string NumberedWords(int count);
// Where the words are not those of NumberedWords, in order and each once: a
// sentence naming the first that is out of place, or empty.
std::string NumberedWordsFault(const std::vector<TPdfWord> &words, int count);

// A counter of a /proc io file ("/proc/self/io" for the process,
// "/proc/thread-self/io" for the thread), such as "rchar" or "syscw"; -1
// when it cannot be read.
int64_t IoCounter(const std::string &ioFile, const std::string &name);

// Whether any pixel of a PDF's page below the given height (in points from
// the top) is darker than white; the page is rendered by pdftoppm.
bool PdfInkBelow(const std::string &pdf, int page, double points);
