// Build-time tool: copies every .class file under an input directory to the same place under an
// output directory, turned into version 49 without stack maps. Inserted calls would invalidate the
// frames of newer classes; version 49 makes the JVM infer the types itself, even under -Xverify:all.
// Usage: downgrade_classes <input directory> <output directory>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "class_downgrade.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: downgrade_classes <input directory> <output directory>\n");
        return 2;
    }
    const fs::path in = argv[1], out = argv[2];
    int converted = 0;
    try {
        for (const auto& entry : fs::recursive_directory_iterator(in)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".class") continue;
            std::ifstream source(entry.path(), std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(source)),
                                       std::istreambuf_iterator<char>());
            std::vector<uint8_t> old = kodex_test::ClassDowngrade(bytes).run();
            fs::path target = out / fs::relative(entry.path(), in);
            fs::create_directories(target.parent_path());
            std::ofstream sink(target, std::ios::binary | std::ios::trunc);
            sink.write(reinterpret_cast<const char*>(old.data()), static_cast<std::streamsize>(old.size()));
            if (!sink) {
                std::fprintf(stderr, "cannot write %s\n", target.c_str());
                return 1;
            }
            ++converted;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "downgrade_classes: %s\n", e.what());
        return 1;
    }
    if (converted == 0) {
        std::fprintf(stderr, "downgrade_classes: no class files under %s\n", argv[1]);
        return 1;
    }
    return 0;
}
