// Form resources: any text read onto a fresh form, with every class of the
// window library, the data-aware controls and widgets, the installation
// engine and its dialogs registered, as a setup program's or the
// calculator's forms are read. Whatever is read is written and read again
// onto another form, which must then hold the same components. A message
// box a component shows while it is read (a TInstall does) is answered at
// once: a fuzz target never waits for a person.
#include "controls/base/registration.h"
#include "controls/widgets/registration.h"
#include "installer/dialogs/registration.h"
#include "platform/classes/filer.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/forms.h"
#include "platform/ui/testing.h"
#include "tools/fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

// Every component below owner, each as its owners' names, its own, its
// class and its parent's name; in name order, as a reader may create
// them in another order than the first text had.
void Describe(const TComponent *owner, const std::string &path, std::vector<std::string> &out)
{
    for (int i = 0; i < owner->ComponentCount(); ++i) {
        const TComponent *c = owner->Components(i);
        const TComponent *parent = c->GetParentComponent();
        const std::string name = path + c->Name();
        out.push_back(name + ": " + c->ClassName() + " in " + (parent ? parent->Name() : std::string("-")));
        Describe(c, name + ".", out);
    }
}

std::vector<std::string> Components(const TComponent *root)
{
    std::vector<std::string> out;
    Describe(root, "", out);
    std::sort(out.begin(), out.end());
    return out;
}

[[noreturn]] void Finding(const char *what, const std::string &detail)
{
    std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzFolder();
    RegisterInstallerDialogsClasses();
    RegisterControlsWidgetsClasses();
    RegisterControlsBaseClasses();
    Application->Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ScriptedMessageBoxes boxes;
    auto form = std::make_unique<TForm>(nullptr);
    try {
        ReadComponentText(form.get(), AsText(data, size), "fuzz.dfm");
    } catch (const Exception &) {
        return 0; // a damaged resource is refused, which is right
    }
    FuzzReached() += form->ComponentCount() > 0;
    std::string written;
    try {
        written = WriteComponentText(form.get());
    } catch (const Exception &e) {
        Finding("what was read cannot be written", e.Message());
    }
    auto again = std::make_unique<TForm>(nullptr);
    try {
        ReadComponentText(again.get(), written, "written.dfm");
    } catch (const Exception &e) {
        Finding("what was written cannot be read back", e.Message() + "\n" + written);
    }
    const std::vector<std::string> read = Components(form.get()), readBack = Components(again.get());
    if (read != readBack) {
        std::string differences;
        for (const std::string &line : read)
            if (!std::binary_search(readBack.begin(), readBack.end(), line))
                differences += "lost: " + line + "\n";
        for (const std::string &line : readBack)
            if (!std::binary_search(read.begin(), read.end(), line))
                differences += "gained: " + line + "\n";
        Finding("what was written reads back to other components", differences + written);
    }
    return 0;
}
