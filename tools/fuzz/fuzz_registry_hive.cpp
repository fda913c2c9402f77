// Registry hive files: the input is read as each hive's file in turn; a text
// that parses is written out again, and what is written must parse back to
// the same text and be at most a few times as long as what was read (a
// string of bytes that are no UTF-8 goes into hex at six characters a byte),
// or every later program would need that much more memory.
#include "platform/system/regformat.h"
#include "tools/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (const char *hive : HiveNames) {
        std::unique_ptr<TRegKeyNode> root;
        try {
            root = ParseRegFile(AsText(data, size), "fuzz.reg", hive);
        } catch (const ERegistryException &) {
            continue; // a damaged file is refused, which is right
        }
        ++FuzzReached();
        const std::string written = WriteRegFile(*root, hive);
        if (written.size() > 8 * size + 64)
            std::abort(); // the writer's file grows out of proportion with the one read
        const std::string again = WriteRegFile(*ParseRegFile(written, "written.reg", hive), hive);
        if (again != written)
            std::abort(); // the writer wrote something that reads back differently
    }
    return 0;
}
