// The coverage model that the coverage report tests share: three packages, a source file found and
// one missing, a class without a source file, a class name and a source line holding markup, and a
// count on a line past the end of its file.
#ifndef ZORVAK_TESTS_COVERAGE_FIXTURE_H
#define ZORVAK_TESTS_COVERAGE_FIXTURE_H

#include <string>
#include <vector>

#include "coverage_model.h"

namespace zvreport_test {

inline const char kMarkupClass[] = "Evil<img src=x onerror=\"window.zvInjected=1\">";

inline zvreport::CoverageMethod coverageMethod(const std::string& name, int32_t firstLine, uint64_t calls,
                                               std::vector<zvreport::CoverageLine> lines) {
    zvreport::CoverageMethod method;
    method.name = name;
    method.firstLine = firstLine;
    method.calls = calls;
    method.lines = std::move(lines);
    return method;
}

// Shop.java: lines 3, 5, 6, 9, 16 and 17 covered, 7, 12 and 13 not, the rest without code.
// Line 3 is counted by two methods of Shop, so it has 1 + 2 hits.
inline zvreport::CoverageModel coverageFixture() {
    using zvreport::CoverageClass;
    using zvreport::CoveragePackage;
    using zvreport::CoverageSourceFile;
    zvreport::CoverageModel model;
    model.title = "fixture.zvc";
    model.sourceRoot = "/src/main/java";

    CoveragePackage shop;
    shop.name = "com.example";
    CoverageSourceFile shopJava;
    shopJava.name = "Shop.java";
    shopJava.found = true;
    shopJava.text = {"package com.example;",
                     "",
                     "public class Shop {",
                     "    private int total;",
                     "    public void buy(int n) {",
                     "        total += n;",
                     "        if (n < 0) throw new IllegalArgumentException();",
                     "        // bought",
                     "    }",
                     "",
                     "    public void refund() {",
                     "        total = 0;",
                     "    }",
                     "",
                     "    static class Cart {",
                     "        void add() {",
                     "        }",
                     "    }",
                     "}"};
    CoverageSourceFile ghostJava;
    ghostJava.name = "Ghost.java";
    shop.sourceFiles = {shopJava, ghostJava};
    CoverageClass shopClass;
    shopClass.name = "com.example.Shop";
    shopClass.sourceFile = 0;
    shopClass.methods = {coverageMethod("<init>()", 3, 1, {{3, 1}}),
                         coverageMethod("buy(int)", 5, 4, {{5, 4}, {6, 4}, {7, 0}, {9, 4}, {3, 2}}),
                         coverageMethod("refund()", 12, 0, {{12, 0}, {13, 0}})};
    CoverageClass cart;
    cart.name = "com.example.Shop$Cart";
    cart.sourceFile = 0;
    cart.methods = {coverageMethod("add()", 16, 2, {{16, 2}, {17, 2}})};
    CoverageClass ghost;
    ghost.name = "com.example.Ghost";
    ghost.sourceFile = 1;
    ghost.methods = {coverageMethod("haunt()", 4, 1, {{4, 1}, {5, 0}}),
                     coverageMethod("rest()", 8, 0, {{8, 0}})};
    shop.classes = {shopClass, cart, ghost};
    model.packages.push_back(shop);

    CoveragePackage none;
    CoverageClass evil;
    evil.name = kMarkupClass;
    evil.methods = {coverageMethod("run()", 1, 1, {{1, 1}})};
    none.classes = {evil};
    model.packages.push_back(none);

    CoveragePackage zed;
    zed.name = "org.zed";
    CoverageSourceFile util;
    util.name = "Util.java";
    util.found = true;
    util.text = {"package org.zed;", "class Util { String f() { return \"<b>bold</b>\"; } }"};
    zed.sourceFiles = {util};
    CoverageClass utilClass;
    utilClass.name = "org.zed.Util";
    utilClass.sourceFile = 0;
    utilClass.methods = {coverageMethod("f()", 2, 7, {{2, 7}, {40, 0}})};
    zed.classes = {utilClass};
    model.packages.push_back(zed);
    return model;
}

}  // namespace zvreport_test

#endif
