#!/usr/bin/env python3
"""Runs scripts/dead-functions.py on a small project of its own and checks what it lists.

    scripts/dead-functions-test.py

The project holds one case of each thing the script has to tell apart: an inline function whose
name is also a variable's, a slot nothing connects and one a connection reaches, functions kept
for tests that test code reaches (called, through a call, through a class's table, a conversion
operator whose kept name holds a blank), one a test binary holds only through the static
initialiser of another object (the test has one of its own), two overloads of which a test calls
one, a constexpr function used only in a constant, an always-inline one, a template whose return
type is deduced from a lambda, and a file that compiles only without its inline functions.
"""
import contextlib
import importlib.util
import io
import os
import re
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))

FILES = {
    "CMakeLists.txt": """
cmake_minimum_required(VERSION 3.20)
project(fixture CXX)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_AUTOMOC ON)
find_package(Qt6 REQUIRED COMPONENTS Core)
add_subdirectory(src)
add_executable(kiplo src/app/main.cpp)
target_link_libraries(kiplo kiplo_core)
add_subdirectory(tests)
""",
    "src/CMakeLists.txt": """
add_library(kiplo_core STATIC core/Core.cpp core/Core.h core/Spare.cpp core/Lanes.cpp)
target_include_directories(kiplo_core PUBLIC core)
target_link_libraries(kiplo_core PUBLIC Qt6::Core)
""",
    "tests/CMakeLists.txt": """
add_executable(test_core core_test.cpp)
target_link_libraries(test_core kiplo_core)
""",
    "src/core/Core.h": """
#pragma once
#include <QObject>

namespace kiplo {

struct Dial {
    float minimumValue() const { return 1; }
    float value() const { return 2; }
};

class Button : public QObject {
    Q_OBJECT
public:
    int taps = 0;
public slots:
    void tapped() { ++taps; }
    void pressed() { ++taps; }
};

struct Meter {
    int level() const { return 1; }
    int peak() const { return 2; }
    explicit operator bool() const { return level() > 0; }
};

inline int scale(int v) { return 2 * v; }
inline float scale(float v) { return 2 * v; }

struct Reading {
    virtual ~Reading() = default;
    virtual int read() const = 0;
};

struct Gauge : Reading {
    int read() const override { return Meter().level(); }
};

constexpr int seed(int x) { return x * 3; }
static_assert(seed(2) == 6);

[[gnu::always_inline]] inline int doubled(int x) { return 2 * x; }

template <class F>
auto query(F f) -> decltype(f()) { return f(); }

int run();
int spare();
void clampAll(float* values);

}
""",
    "src/core/Core.cpp": """
#include "Core.h"

namespace kiplo {

int run()
{
    Button button;
    QObject::connect(&button, &QObject::objectNameChanged, &button, &Button::pressed);
    button.setObjectName("b");
    float minimumValue = Dial().value();
    float values[8] = {};
    clampAll(values);
    return button.taps + int(minimumValue) + doubled(1) + query([] { return 4; });
}

}
""",
    "src/core/Spare.cpp": """
#include "Core.h"

namespace kiplo {

static const int probe = Meter().peak();

int spare() { return probe; }

}
""",
    "src/core/Lanes.cpp": """
#include "Core.h"
#include <cstring>
#include <immintrin.h>

namespace kiplo {

// Builds only where it is inlined into a function made for AVX.
struct Lanes {
    typedef float f __attribute__((vector_size(32)));
    [[gnu::always_inline]] static inline void clamp(f& v) { v = __builtin_ia32_maxps256(v, f{}); }
};

__attribute__((target("avx"))) void clampAll(float* values)
{
    Lanes::f v;
    std::memcpy(&v, values, sizeof v);
    Lanes::clamp(v);
    std::memcpy(values, &v, sizeof v);
}

}
""",
    "src/app/main.cpp": """
#include "Core.h"
int main() { return kiplo::run(); }
""",
    "tests/core_test.cpp": """
#include "Core.h"
#include <memory>

static const int shift = kiplo::Meter().level();  // the test's own static initialiser

int main()
{
    std::unique_ptr<kiplo::Reading> reading = std::make_unique<kiplo::Gauge>();
    return shift + kiplo::spare() + kiplo::scale(2) + (kiplo::Meter() ? 0 : 1) + (reading ? 0 : 1);
}
""",
    "scripts/dead-functions-kept.txt": """
Meter::level Meter::peak Meter::operator bool  # read-out for tests: test_core
Gauge::read spare scale  # kept interface: test_core
""",
}


def load_tool(root):
    sys.dont_write_bytecode = True  # no cache beside the script
    spec = importlib.util.spec_from_file_location("dead_functions", os.path.join(HERE, "dead-functions.py"))
    tool = importlib.util.module_from_spec(spec)
    sys.modules["dead_functions"] = tool  # for the worker processes that read the objects
    spec.loader.exec_module(tool)
    tool.ROOT = root
    tool.PROGRAMS = ("kiplo",)
    return tool


class DeadFunctions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="dead-functions-")
        for path, text in FILES.items():
            os.makedirs(os.path.dirname(os.path.join(cls.root, path)) or cls.root, exist_ok=True)
            with open(os.path.join(cls.root, path), "w") as f:
                f.write(text.lstrip("\n"))
        tool = load_tool(cls.root)
        out = io.StringIO()
        sys.argv = ["dead-functions.py", os.path.join(cls.root, "build")]
        with contextlib.redirect_stdout(out), cls.assertRaises(cls(), SystemExit) as ended:
            tool.main()
        cls.code, cls.output = ended.exception.code, out.getvalue()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def listed(self):
        return {m.group(2): m.group(3) for m in re.finditer(r"^(\S+)\s+(?:kiplo::)?(\S+?)(?:\(.*\))?(?: const)?\s+\((\w+)\)$",
                                                            self.output, re.M)}

    def test_lists_what_nothing_reaches_and_only_that(self):
        listed = self.listed()
        self.assertEqual(listed.get("Dial::minimumValue"), "link", self.output)  # its name is also a variable
        self.assertEqual(listed.get("Button::tapped"), "slot", self.output)      # only moc's table holds it
        for alive in ("Dial::value", "Button::pressed", "seed", "doubled", "query", "run", "clampAll"):
            self.assertNotIn(alive, listed, self.output)
        self.assertEqual(self.code, 1)

    def test_a_kept_function_counts_as_tested_only_where_test_code_reaches_it(self):
        untested = re.findall(r"^kept but no test or benchmark reaches it: (.+)  \(src/core/Core.h:(\d+)\)$", self.output, re.M)
        lines = open(os.path.join(self.root, "src/core/Core.h")).read().splitlines()
        # The test binary holds peak through a static initialiser of an object it links for spare;
        # the test calls one scale, not the other.
        self.assertEqual(sorted((name, lines[int(n) - 1].strip()) for name, n in untested),
                         [("Meter::peak", "int peak() const { return 2; }"),
                          ("scale", "inline float scale(float v) { return 2 * v; }")], self.output)
        self.assertIn("kiplo::Meter::operator bool() const  (link): read-out for tests", self.output)
        self.assertNotIn("kept but not dead", self.output)

    def test_names_the_files_compiled_without_their_inline_functions(self):
        self.assertRegex(self.output, r"compiled without their inline functions \(1;.*\n"
                                      r"  src/core/Lanes\.cpp: .*__builtin_ia32_maxps256.*needs isa option")

    def test_short_names(self):
        tool = load_tool(self.root)
        for pretty, short in [
            ("decltype ({parm#1}()) kiplo::Store::query<kiplo::Store::all()::{lambda()#1}>(kiplo::Store::all()::{lambda()#1})",
             "Store::query"),
            ("int kiplo::(anonymous namespace)::seed(int)", "seed"),
            ("kiplo::Lifetime::operator=(kiplo::Lifetime&&)", "Lifetime::operator="),
            ("std::vector<int, std::allocator<int> > kiplo::Table::rows<int>() const", "Table::rows"),
            ("kiplo::gpu::Image::operator bool() const", "gpu::Image::operator bool"),
            ("kiplo::Name::operator char const*() const", "Name::operator char const*"),
            ("bool kiplo::operator==<int>(kiplo::Row<int> const&, kiplo::Row<int> const&)", "operator=="),
            ("kiplo::Stream::operator<<(int)", "Stream::operator<<"),
        ]:
            self.assertEqual(tool.short_name(pretty), short)


if __name__ == "__main__":
    unittest.main()
