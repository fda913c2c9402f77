#pragma once
// Shipped forms read back as written: for each form resource file in the
// folders given (below the source tree), the form is made as its program
// makes it, written, read onto a new form of its class and written again;
// the two texts must be the same. A test program calls it with the folders
// whose forms it links.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/classes/filer.h"
#include "platform/system/atomicfile.h"
#include "platform/ui/forms.h"
#include "platform/ui/testing.h"

// The class of a resource file's top object ("object Calculadora: TCalculadora").
inline std::string FormClassOfFile(const std::string &fileName)
{
    const std::string text = ReadWholeFile(fileName);
    std::smatch match;
    static const std::regex top(R"(^\s*(?:object|inherited)\s+\w+\s*:\s*(\w+))", std::regex::icase);
    return std::regex_search(text, match, top) ? match[1].str() : std::string();
}

// Answers how many forms it tried.
inline int ExpectShippedFormsReadBackAsWritten(const std::vector<std::string> &folders)
{
    std::vector<std::string> files;
    for (const std::string &folder : folders)
        for (const auto &entry : std::filesystem::directory_iterator(std::string(ORVEX_SOURCE_DIR) + "/" + folder))
            if (entry.path().extension() == ".dfm")
                files.push_back(folder + "/" + entry.path().filename().string());
    std::sort(files.begin(), files.end());
    ScriptedMessageBoxes boxes;
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        const std::string className = FormClassOfFile(std::string(ORVEX_SOURCE_DIR) + "/" + file);
        if (!FindFormResource(className)) {
            ADD_FAILURE() << className << " is not compiled into this program";
            continue;
        }
        try {
            const TMetaClass &formClass = FindClass(className);
            std::unique_ptr<TCustomForm> shipped(NewForm(formClass, nullptr));
            const std::string written = WriteComponentText(shipped.get());
            shipped.reset(); // some components are one to a program
            std::unique_ptr<TComponent> again(CreateComponent(formClass, nullptr));
            ReadComponentText(again.get(), written, "written.dfm");
            EXPECT_EQ(WriteComponentText(again.get()), written);
        } catch (const Exception &e) {
            ADD_FAILURE() << e.ClassName() << ": " << e.Message();
        }
    }
    return static_cast<int>(files.size());
}
