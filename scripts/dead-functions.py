#!/usr/bin/env python3
"""Lists the functions of src/ that nothing reaches.

    scripts/dead-functions.py [--jobs N] [--no-build] [BUILD_DIR]      (build-deadcode/ by default)

Callers that count: the application (kiplo), kiplo-lab and the resource generator; tests and
benchmarks do not. The script configures BUILD_DIR (unoptimised, so that nothing is inlined
away, one section per function, linked with --gc-sections; the objects of src/ keep their inline
functions and line tables) and builds the three programs and the objects of the tests and
benchmarks, which are not linked. Each target compiles in batches of sources, one compiler run
for several files (scripts/dead-functions.cmake): files whose file-local names would meet go into
different batches, files that would change a batch's meaning compile on their own (batches()), and
a batch that fails compiles file by file. The build folder stays between runs and compiles through
ccache, so a run after a change compiles what the change touches.

It prints one function a line, "file:line  name  (pass)". Those kept on purpose are listed in
scripts/dead-functions-kept.txt with their reason and printed apart, with a count of what only
they reach. Each must be called by test or benchmark code, or by what that code calls (through
calls, addresses taken and the tables of the classes it makes; not through moc's tables nor any
object's static initialiser but the test's own); overloads count apart. Files of src/ that do not
compile with their inline functions kept are compiled as they are and named, with the error.
Exits 1 when an unlisted function is left, a kept one is called by no test or benchmark, or a
kept entry no longer names a dead one.

Three passes:
 - link: the linker drops every function section that no root (main, static initialisers, the
   whole-archive registries) reaches through calls, addresses taken, vtables or moc's tables. A
   function of src/ with a body in some object of src/ that no program keeps is listed; the
   instantiations of one template, and the entries of one constructor, count as one function.
   An always-inline function has no body of its own where it is called, and a constexpr one may
   be used only in constants: those two are listed only where their name is used nowhere else.
 - slot: a function the programs hold only because moc's table of its class calls it, which no
   other code refers to and no string names (for a call by name).
 - name: a template or a virtual function of a class of src/ (or an inline one), whose name
   appears in src/ and tools/lab only where a function of that name is declared or defined
   (comments and strings left out). This finds templates no object instantiates and virtual
   functions kept only by their vtable. A name that only overrides a class outside src/ (one of
   Qt's events) is the framework's to call.
"""
import argparse
import array
import collections
import concurrent.futures
import json
import mmap
import os
import pickle
import re
import shlex
import shutil
import struct
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCRIPT = os.path.abspath(__file__)
HOOK = os.path.join(os.path.dirname(SCRIPT), "dead-functions.cmake")
PROGRAMS = ("kiplo", "kiplo-lab", "tools/kiplo_resgen")
BATCH = 8  # sources a compiler run: more makes a first build quicker and a change's rebuild slower
UNEXPORTED = ("-rdynamic", "-Wl,--export-dynamic")
# Inline functions are compiled too, so that the linker sees the ones nothing calls. A file that
# does not build so (vector code that builds only where it is inlined into a function made for a
# wider processor, or a compiler fault) is compiled as it is, and named.
KEEP_INLINE = "-fkeep-inline-functions"
NO_INLINE_RECORD = ".no-inline"  # beside an object: "source<TAB>error" of each file so compiled


def configure_args():
    flags = "-ffunction-sections -fdata-sections"
    # lld links the unoptimised programs several times faster than ld.bfd, dropping the same.
    linker = "-fuse-ld=lld " if shutil.which("ld.lld") else ""
    archive = "-DCMAKE_{}_ARCHIVE_{}=<CMAKE_AR> {} <TARGET> <LINK_FLAGS> <OBJECTS>"
    return [
        "-G", "Ninja", "--no-warn-unused-cli", "-DCMAKE_BUILD_TYPE=Debug", "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON",
        "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g0 -DNDEBUG", "-DCMAKE_C_FLAGS_DEBUG=-O0 -g0 -DNDEBUG",
        f"-DCMAKE_CXX_FLAGS={flags}", f"-DCMAKE_C_FLAGS={flags}",
        f"-DCMAKE_EXE_LINKER_FLAGS={linker}-Wl,--gc-sections", "-DKIPLO_BUILD_TESTS=ON", "-DKIPLO_BUILD_BENCH=ON",
        f"-DCMAKE_PROJECT_INCLUDE={HOOK}",
        f"-DDEAD_FUNCTIONS_COMPILE={sys.executable};{SCRIPT};--compile",
        # Programs export nothing (exported symbols would keep every function) and note the
        # objects they link.
        f"-DCMAKE_CXX_LINKER_LAUNCHER={sys.executable};{SCRIPT};--link",
        # Thin archives: no copy of the objects, and each member named by its own path.
    ] + [archive.format(lang, step, mode) for lang in ("CXX", "C")
         for step, mode in (("CREATE", "qcT"), ("APPEND", "qT"))]


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw).stdout


# --- The compile and link steps the build runs through -------------------------------------------

def argument(command, flag):
    return command[command.index(flag) + 1] if flag in command else None


def replaced(command, changes):
    out = list(command)
    for flag, value in changes.items():
        if flag in out:
            out[out.index(flag) + 1] = value
    return out


def unity_members(source):
    """The sources a CMake batch file includes, or [] for a plain source."""
    if not re.search(r"/Unity/unity_[^/]+$", source or ""):
        return []
    with open(source) as f:
        return re.findall(r'^#include "(.+)"$', f.read(), re.M)


def first_error(text):
    for line in text.splitlines():
        m = re.search(r"(?:^|: )((?:fatal |internal compiler )?error: .*)", line)
        if m:
            return m.group(1).strip()
    return (text.strip().splitlines() or ["failed"])[-1]


def depfile_inputs(path):
    text = open(path).read().replace("\\\n", " ")
    return re.findall(r"(?:\\.|[^\s\\])+", text.partition(": ")[2])


def compile_object(command):
    """Compiles as the build asked; a batch that fails compiles file by file (combined with
    ld -r), and a file that fails with its inline functions kept compiles without them and is
    noted in the record beside the object."""
    output, depfile = argument(command, "-o"), argument(command, "-MF")
    record = output + NO_INLINE_RECORD
    made = subprocess.run(command, capture_output=True, text=True)
    if made.returncode == 0:
        if os.path.exists(record):
            os.remove(record)
        sys.stdout.write(made.stdout)
        sys.stderr.write(made.stderr)
        return 0
    source = argument(command, "-c")
    members = unity_members(source)
    if not members and KEEP_INLINE not in command:
        sys.stderr.write(made.stderr)
        return made.returncode
    parts, fell_back = [], []
    for k, member in enumerate(members or [source]):
        part = (f"{output}.{k}.o", f"{output}.{k}.d") if members else (output, depfile)
        one = replaced(command, {"-c": member, "-o": part[0], "-MF": part[1]})
        done = subprocess.run(one, capture_output=True, text=True) if members else made
        if done.returncode and KEEP_INLINE in one:
            error = first_error(done.stderr)
            done = subprocess.run([a for a in one if a != KEEP_INLINE], capture_output=True, text=True)
            if done.returncode == 0:
                fell_back.append(f"{os.path.abspath(member)}\t{error}\n")
        sys.stderr.write(done.stderr if done.returncode else "")
        if done.returncode:
            return done.returncode
        parts.append(part)
    if members:
        subprocess.run(["ld", "-r", "--unique", "-o", output] + [p for p, _ in parts], check=True)
        inputs = list(dict.fromkeys(i for _, d in parts if d and os.path.exists(d) for i in depfile_inputs(d)))
        if depfile:
            with open(depfile, "w") as f:
                f.write(f"{argument(command, '-MT') or output}: " + " \\\n  ".join(inputs) + "\n")
        for p, d in parts:
            for leftover in (p, d):
                if leftover and os.path.exists(leftover):
                    os.remove(leftover)
    if fell_back:
        with open(record, "w") as f:
            f.writelines(fell_back)
    elif os.path.exists(record):
        os.remove(record)
    return 0


def link_program(command):
    """Links without exported symbols and writes the objects linked to <output>.objects."""
    command = [a for a in command if a not in UNEXPORTED]
    output = argument(command, "-o")
    linked = subprocess.run(command + ["-Wl,--trace"], stdout=subprocess.PIPE, text=True)
    with open(output + ".objects", "w") as f:
        f.write(linked.stdout)
    return linked.returncode


# --- The build ------------------------------------------------------------------------------------

def write_if_changed(path, text):
    if not os.path.exists(path) or open(path).read() != text:
        with open(path, "w") as f:
            f.write(text)


def target_folder(path):
    """The folder whose CMakeLists.txt builds path (the nearest one above it)."""
    folder = os.path.dirname(path)
    while folder != ROOT and not os.path.exists(os.path.join(folder, "CMakeLists.txt")):
        folder = os.path.dirname(folder)
    return folder


def batches():
    """{source: batch} of the sources that compile with others, at most BATCH a batch, in the
    batches of their folder. A source compiles on its own where it defines a macro (it would carry
    over to the files after it) or, in src/ and tools/ but kiplo-lab (linked whole anyway), a
    variable whose value may be worked out when the program starts (a program links a batch whole,
    and would run the static initialisers of files it links for none of their functions). Two
    sources that give a file-local function, variable or type the same name go into different
    batches (a clash, or, for functions, an overload that could take the other file's calls)."""
    folders = [top for top in ("src", "tools", "tests", "bench") if os.path.isdir(os.path.join(ROOT, top))]
    tags = run(["ctags", "-R", "-x", "--languages=C++", "--fields-C++=+{properties}",
                "--_xformat=%N\t%K\t%F\t%n\t%s\t%{C++.properties}"] + folders, cwd=ROOT)
    rows = [(row.split("\t") + [""] * 6)[:6] for row in tags.splitlines()]
    namespaces = {(scope + "::" if scope else "") + name for name, kind, _, _, scope, _ in rows if kind == "namespace"}
    alone, local_names = set(), collections.defaultdict(set)
    for name, kind, path, lineno, scope, props in rows:
        if not path.endswith(".cpp"):
            continue
        full = os.path.join(ROOT, path)
        if kind == "macro":
            alone.add(full)
        if kind == "variable" and path.startswith(("src/", "tools/")) and not path.startswith("tools/lab/") and \
                not re.search(r"\bconst(expr|init)\b", source_line(full, int(lineno))):
            alone.add(full)
        in_anonymous = scope.split("::")[-1].startswith("__anon")
        is_static = "static" in props.split(",") and kind in ("function", "variable") and (not scope or scope in namespaces)
        if (in_anonymous or is_static) and not re.fullmatch(r"[A-Z0-9_]+", name):  # not TEST(...)
            local_names[full].add(name)
    by_folder = collections.defaultdict(list)
    for top in folders:
        for folder, _, files in os.walk(os.path.join(ROOT, top)):
            for f in files:
                if f.endswith(".cpp") and os.path.join(folder, f) not in alone:
                    by_folder[target_folder(os.path.join(folder, f))].append(os.path.join(folder, f))
    found = {}
    for folder, sources in by_folder.items():
        groups = []  # [sources, their file-local names]
        for source in sorted(sources):
            names = local_names.get(source, set())
            group = next((g for g in groups if len(g[0]) < BATCH and not g[1] & names), None)
            if group is None:
                group = [[], set()]
                groups.append(group)
            group[0].append(source)
            group[1].update(names)
        for k, (members, _) in enumerate(groups):
            for source in members:
                found[source] = f"b{k}"
    return found


def compiled_objects(build_dir):
    """(object, kind, source) of every compiler run of the build; kind is "src", "tools" or "test"
    (tests and benchmarks) by the source, or None."""
    kinds = {"src": "src", "tools": "tools", "tests": "test", "bench": "test"}
    found = []
    with open(os.path.join(build_dir, "compile_commands.json")) as f:
        entries = json.load(f)
    for entry in entries:
        source = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        output = os.path.normpath(os.path.join(entry["directory"], shlex.split(entry["command"].partition(" -o ")[2])[0]))
        first = (unity_members(source) or [source])[0] if os.path.exists(source) else source
        kind = None
        for base in (build_dir, ROOT):  # the build folder first: it may lie inside ROOT
            rel = os.path.relpath(first, base)
            if not rel.startswith(".."):
                kind = kinds.get(rel.split(os.sep)[0])
                break
        found.append((output, kind, source))
    return found


def ninja(build_dir, jobs, targets):
    made = subprocess.run(["ninja", "-C", build_dir, f"-j{jobs}"] + targets, capture_output=True, text=True)
    if made.returncode:
        failed = [line for line in made.stdout.splitlines() if "error" in line or line.startswith("FAILED")]
        sys.exit("the build failed:\n" + "\n".join(failed[-20:] or made.stdout.splitlines()[-20:]))


def build(build_dir, jobs):
    cache = os.path.join(build_dir, "CMakeCache.txt")
    if os.path.exists(cache):
        text = open(cache).read()
        if HOOK not in text:
            if "keep-inline-c++" not in text:
                sys.exit(f"{build_dir} is a build of another kind; name a folder of this script's own")
            # Made by an earlier version of this script (a compiler of its own): configure anew.
            os.remove(cache)
            shutil.rmtree(os.path.join(build_dir, "CMakeFiles"), ignore_errors=True)
    os.makedirs(build_dir, exist_ok=True)
    write_if_changed(os.path.join(build_dir, "dead-functions-batches.cmake"),
                     "".join(f'set("DEAD_FUNCTIONS_BATCH_{source}" {batch})\n' for source, batch in sorted(batches().items())))
    command = ["cmake", "-S", ROOT, "-B", build_dir] + configure_args()
    stamp = os.path.join(build_dir, "dead-functions-configured")
    if not os.path.exists(os.path.join(build_dir, "build.ninja")) or \
            not os.path.exists(stamp) or open(stamp).read() != "\n".join(command):
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        write_if_changed(stamp, "\n".join(command))
    ninja(build_dir, jobs, ["build.ninja"])  # configures again where CMake's inputs changed
    tests = [os.path.relpath(o, build_dir) for o, kind, _ in compiled_objects(build_dir) if kind == "test"]
    ninja(build_dir, jobs, list(PROGRAMS) + tests)


# --- Objects read ---------------------------------------------------------------------------------

SHT_SYMTAB, SHT_RELA, SHT_SYMTAB_SHNDX = 2, 4, 18
SHF_ALLOC = 2
STT_OBJECT, STT_FUNC, STT_SECTION = 1, 2, 3
ENTRY_SECTIONS = (".init_array", ".fini_array", ".preinit_array", ".ctors", ".dtors")
UNFOLLOWED = (".eh_frame", ".gcc_except_table")  # every function's unwind entry, not a use


class Elf:
    """The sections and symbols of an ELF64 little-endian file."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
        data = self.data
        shoff, = struct.unpack_from("<Q", data, 0x28)
        shnum, shstrndx = struct.unpack_from("<HH", data, 0x3C)
        first = struct.unpack_from("<IIQQQQIIQQ", data, shoff)
        shnum = shnum or first[5]
        shstrndx = first[6] if shstrndx == 0xFFFF else shstrndx
        self.headers = list(struct.iter_unpack("<IIQQQQIIQQ", data[shoff:shoff + 64 * shnum]))
        names = self.headers[shstrndx][4]
        self.names = [self.string(names, h[0]) for h in self.headers]

    def string(self, table, at):
        start = table + at
        return self.data[start:self.data.find(b"\0", start)].decode(errors="replace")

    def section(self, header):
        return self.data[header[4]:header[4] + header[5]]

    def symbols(self):
        """(name, binding, type, section) of each symbol, by index."""
        index = next((i for i, h in enumerate(self.headers) if h[1] == SHT_SYMTAB), None)
        if index is None:
            return []
        table = self.headers[index]
        strings = self.headers[table[6]][4]
        extended = next((h for h in self.headers if h[1] == SHT_SYMTAB_SHNDX and h[6] == index), None)
        wide = array.array("I", self.section(extended)) if extended else None
        out = []
        for k, (name, info, _, shndx, _, _) in enumerate(struct.iter_unpack("<IBBHQQ", self.section(table))):
            if shndx == 0xFFFF and wide is not None:
                shndx = wide[k]
            elif 0xFF00 <= shndx:
                shndx = 0  # absolute, common: no section of this file
            out.append((self.string(strings, name) if name else "", info >> 4, info & 15, shndx))
        return out

    def references(self):
        """{section: symbol indices its relocations name} of the loaded sections."""
        refs = {}
        for h in self.headers:
            if h[1] != SHT_RELA or not self.headers[h[7]][2] & SHF_ALLOC:
                continue
            if self.names[h[7]].startswith(UNFOLLOWED):
                continue
            entries = array.array("Q", self.section(h))
            refs.setdefault(h[7], set()).update(info >> 32 for info in entries[1::3])
        return refs


def global_symbols(binary):
    """Names of the functions and objects a linked program defines."""
    return {name for name, bind, kind, shndx in Elf(binary).symbols()
            if bind != 0 and shndx and kind in (STT_FUNC, STT_OBJECT)}


def function_places(obj):
    """{symbol: (file, line)} of the functions an object defines, from its line tables."""
    found = {}
    for line in run(["nm", "-l", "--defined-only", obj]).splitlines():
        head, _, place = line.partition("\t")
        f = head.split()
        if len(f) != 3 or f[1] not in "TtWwi" or not place:
            continue
        path, _, lineno = place.rpartition(":")
        found.setdefault(f[2], (os.path.normpath(path), int(lineno) if lineno.isdigit() else 0))
    return found


def read_object(obj, kind):
    """What the analysis needs of one object:
    edges: {node: (global names, local sections)} that a function or object refers to, a node
      being a global name or a local section of this object; in objects of src/, only for names
      of ours (the copies of the libraries' inline functions refer to nothing of ours);
    entries: what the object's static initialisers and finalisers refer to;
    functions: (symbol, section, global, file, line) of its functions (of src/: only those of
      src/, with their place)."""
    elf = Elf(obj)
    symbols = elf.symbols()
    by_section = collections.defaultdict(list)
    for name, bind, kind_, shndx in symbols:
        if shndx and name and bind != 0 and kind_ in (STT_FUNC, STT_OBJECT, 0):
            by_section[shndx].append(name)
    where = function_places(obj) if kind == "src" else {}
    src = os.path.join(ROOT, "src") + os.sep
    ours = (ROOT + os.sep, )

    def node_names(shndx):
        return by_section.get(shndx) or [shndx]

    refs = elf.references()
    edges, entries = {}, (set(), set())
    for section, indices in refs.items():
        names, local = set(), set()
        for i in indices:
            name, bind, kind_, shndx = symbols[i]
            if kind_ == STT_SECTION or (bind == 0 and shndx):
                for n in node_names(shndx):
                    (names if isinstance(n, str) else local).add(n)
            elif name:
                names.add(name)
        if elf.names[section].startswith(ENTRY_SECTIONS):
            entries[0].update(names)
            entries[1].update(local)
            continue
        for node in node_names(section):
            if kind == "src" and isinstance(node, str) and not (
                    "kiplo" in node or "_GLOBAL__N" in node or where.get(node, ("",))[0].startswith(ours)):
                continue
            edges[node] = (tuple(names), tuple(local))
    functions = []
    for name, bind, kind_, shndx in symbols:
        if kind_ != STT_FUNC or not shndx or not name:
            continue
        place = where.get(name)
        if kind == "src" and not (place and place[0].startswith(src)):
            continue
        functions.append((name, shndx, bind != 0) + (place or ("", 0)))
    elf.data.close()
    return {"edges": edges, "entries": (tuple(entries[0]), tuple(entries[1])), "functions": functions}


def read_objects(build_dir, objects, jobs):
    """read_object of each (object, kind), kept in BUILD_DIR between runs for unchanged objects."""
    cache_file = os.path.join(build_dir, "dead-functions-objects.pickle")
    try:
        with open(cache_file, "rb") as f:
            cache = pickle.load(f)
    except (OSError, EOFError, pickle.UnpicklingError):
        cache = {}
    stamps = {obj: (os.stat(obj).st_mtime_ns, os.stat(obj).st_size, kind) for obj, kind in objects}
    stale = [(obj, kind) for obj, kind in objects if cache.get(obj, (None,))[0] != stamps[obj]]
    if stale:
        with concurrent.futures.ProcessPoolExecutor(max(1, jobs)) as pool:
            for (obj, kind), found in zip(stale, pool.map(read_object, *zip(*stale), chunksize=1)):
                cache[obj] = (stamps[obj], found)
    kept = {obj: cache[obj] for obj, _ in objects}
    if stale or len(kept) != len(cache):
        with open(cache_file + ".new", "wb") as f:
            pickle.dump(kept, f, protocol=pickle.HIGHEST_PROTOCOL)
        os.replace(cache_file + ".new", cache_file)
    return [kept[obj][1] for obj, _ in objects]


class Graph:
    """What refers to what across the objects read: global names merged over their copies, local
    sections by (object, section)."""

    def __init__(self, objects, read):
        self.objects = objects  # [(path, kind)]
        self.read = read
        self.program = collections.defaultdict(lambda: (set(), set()))  # src and tools
        self.test = collections.defaultdict(lambda: (set(), set()))
        for o, ((_, kind), found) in enumerate(zip(objects, read)):
            merged = self.test if kind == "test" else self.program
            for node, (names, local) in found["edges"].items():
                if isinstance(node, str):
                    entry = merged[node]
                    entry[0].update(names)
                    entry[1].update((o, s) for s in local)
        self.src_functions = {name for (_, kind), found in zip(objects, read) if kind == "src"
                              for name, _, is_global, _, _ in found["functions"] if is_global}

    def targets(self, node, with_tests=True):
        if isinstance(node, str):
            names, local = self.program.get(node, ((), ()))
            if with_tests and node in self.test:
                extra = self.test[node]
                return set(names) | extra[0], set(local) | extra[1]
            return names, local
        o, s = node
        names, local = self.read[o]["edges"].get(s, ((), ()))
        return names, {(o, t) for t in local}

    def reach(self, roots, stop=lambda node: False, with_tests=True):
        reached, todo = set(roots), list(roots)
        while todo:
            node = todo.pop()
            if stop(node):
                continue
            names, local = self.targets(node, with_tests)
            for target in (*names, *local):
                if target not in reached:
                    reached.add(target)
                    todo.append(target)
        return reached


def program_holds(build_dir, binary, graph):
    """Global names and local sections (object, section) a linked program holds. The linker's
    table names the globals; the local functions of an object it linked are those that the
    object's static initialisers, or the globals it holds of that object, reach within it."""
    held = global_symbols(binary)
    linked = set()
    for line in open(binary + ".objects"):
        line = line.strip()
        m = re.match(r"^(.*\.a)\((.*)\)$", line)
        path = os.path.join(os.path.dirname(m.group(1)), m.group(2)) if m else line
        linked.add(os.path.normpath(os.path.join(build_dir, path)))
    local = set()
    for o, ((path, kind), found) in enumerate(zip(graph.objects, graph.read)):
        if kind != "src" or path not in linked:
            continue
        roots = {(o, s) for s in found["entries"][1]}
        for node, (_, targets) in found["edges"].items():
            if isinstance(node, str) and node in held:
                roots.update((o, s) for s in targets)
        for node in graph.reach(roots, stop=lambda n: isinstance(n, str), with_tests=False):
            if not isinstance(node, str):
                local.add(node)
    return held, local


# --- The passes -----------------------------------------------------------------------------------

def demangle(names):
    names = sorted(set(names))
    out = run(["c++filt"], input="\n".join(names)).splitlines()
    return dict(zip(names, out))


def source_line(path, lineno, cache={}):
    if path not in cache:
        try:
            cache[path] = open(path, errors="replace").read().splitlines()
        except OSError:
            cache[path] = []
    lines = cache[path]
    return lines[lineno - 1] if 0 < lineno <= len(lines) else ""


OPERATORS = r"(?:new|delete)(?:\[\])?|\(\)|\[\]|->\*?|<=>|<<=?|>>=?|&&|\|\||\+\+|--|[-+*/%^&|~!=<>,]=?"


def short_name(pretty):
    """The qualified name without namespaces kiplo and anonymous, return type, template arguments
    and parameters."""
    text = pretty.replace("(anonymous namespace)", "@anon").replace("[abi:cxx11]", "")
    if text.startswith("decltype ("):  # a deduced return type comes first, in brackets
        depth = 0
        for end, ch in enumerate(text):
            depth += {"(": 1, ")": -1}.get(ch, 0)
            if ch == ")" and depth == 0:
                text = text[end + 1:].lstrip()
                break
    depth, out = 0, ""
    i = 0
    while i < len(text):
        ch = text[i]
        if depth == 0 and text.startswith("operator", i) and re.match(r"operator\b", text[i:i + 9]) and \
                (i == 0 or not (text[i - 1].isalnum() or text[i - 1] in "_@")):
            # An operator's symbol (without template arguments), or a conversion's type ("operator
            # bool", "operator char const*").
            m = re.match(r"operator\s*(" + OPERATORS + r"|\w[^(]*)", text[i:])
            out += m.group(0).rstrip()
            break
        if ch in "<(":
            if ch == "(" and depth == 0:
                break
            depth += 1
        elif ch in ">)":
            depth -= 1
        elif depth == 0:
            out += ch
        i += 1
    # A template function's return type goes.
    head, op, tail = out.partition("operator")
    out = head.strip().split(" ")[-1] + op + tail
    return re.sub(r"^kiplo::", "", out).replace("@anon::", "")


def is_written(line, member):
    """Whether a source line declares the function: the compiler's own special members (its
    copies, destructors of a class without one) point at their class instead."""
    if member.startswith("operator"):
        return "operator" in line
    return re.search(rf"\b{re.escape(member)}\s*[(<]", line) is not None


Found = collections.namedtuple("Found", "place pretty short how through symbols")


def link_pass(build_dir, graph, kept):
    """Functions of src/ no program holds, and the short names and places of what the programs
    hold. A found function's symbols are its global names and its local sections (object,
    section)."""
    held_globals, held_locals = set(), set()
    for program in PROGRAMS:
        g, l = program_holds(build_dir, os.path.join(build_dir, program), graph)
        held_globals |= g
        held_locals |= l

    groups = collections.defaultdict(dict)   # (file, line) -> {symbol: name}
    for o, ((_, kind), found) in enumerate(zip(graph.objects, graph.read)):
        if kind != "src":
            continue
        for name, shndx, is_global, path, lineno in found["functions"]:
            groups[(path, lineno)][name if is_global else (o, shndx)] = name
    names = demangle(n for g in groups.values() for n in g.values())

    # What the kept ones reach in the programs' objects, as the linker would with them as roots.
    through = graph.reach({s for g in groups.values() for s, n in g.items() if short_name(names[n]) in kept},
                          with_tests=False)

    def holds(symbol, globals_, locals_):
        return symbol in (globals_ if isinstance(symbol, str) else locals_)

    found = []
    for (path, lineno), symbols in groups.items():
        # One place, one function: its instantiations and constructor entries go together.
        by_function = collections.defaultdict(list)
        for symbol, name in symbols.items():
            pretty = names.get(name, name)
            if "{lambda(" in pretty or pretty.startswith(("thunk to", "virtual thunk to", "non-virtual thunk to")):
                continue
            by_function[short_name(pretty)].append((pretty, symbol))
        for short, entries in by_function.items():
            if any(holds(s, held_globals, held_locals) for _, s in entries):
                continue
            if not is_written(source_line(path, lineno), short.split("::")[-1].lstrip("~")):
                continue  # a special member the compiler wrote (its class is listed through its own)
            reached = any(s in through for _, s in entries)
            pretty = min(p for p, _ in entries)
            found.append(Found(f"{os.path.relpath(path, ROOT)}:{lineno}", pretty, short, "link", reached,
                               frozenset(s for _, s in entries)))
    alive = {short_name(p) for p in demangle(n for n in held_globals | through if isinstance(n, str) and n.startswith("_Z")).values()}
    places = {s: place for place, symbols in groups.items() for s in symbols if isinstance(s, str) and s in held_globals}
    return found, alive, places


def string_literals(folders):
    found = set()
    for top in folders:
        for folder, _, files in os.walk(os.path.join(ROOT, top)):
            for f in files:
                if f.endswith((".h", ".cpp")):
                    found.update(re.findall(r'"((?:\\.|[^"\\\n])*)"', open(os.path.join(folder, f), errors="replace").read()))
    return found


def slot_pass(graph, places):
    """Slots and invokable methods the programs hold only through moc's tables: nothing else in
    the programs' objects refers to them (no connection, no call) and no string names them for a
    call by name."""
    metacalls = {n for n in graph.program if "qt_static_metacall" in n}
    targets = {t for m in metacalls for t in graph.program[m][0] if t in places}
    referrers = collections.defaultdict(set)
    for o, ((_, kind), found) in enumerate(zip(graph.objects, graph.read)):
        if kind == "test":
            continue
        for node, (names, _) in found["edges"].items():
            for t in targets.intersection(names):
                referrers[t].add(node if isinstance(node, str) else (o, node))
    names = demangle(targets)
    strings = string_literals(("src", "tools/lab"))
    found = []
    for target in targets:
        if referrers[target] - metacalls - {target}:
            continue
        short = short_name(names[target])
        if short.split("::")[-1] in strings:
            continue
        path, lineno = places[target]
        found.append(Found(f"{os.path.relpath(path, ROOT)}:{lineno}", names[target], short, "slot", False,
                           frozenset([target])))
    return found


def test_reach(graph):
    """Global names and local sections that test or benchmark code reaches: their own functions
    (not the copies of ones of src/ they hold), and what those call, through calls, addresses
    taken and the tables of the classes they make; not through moc's tables, which would reach
    every slot of a class made. Static initialisers are each their object's own, so what another
    object's initialiser reaches (kiplo-lab's table of commands) is not reached by a test."""
    roots = set()
    for o, ((_, kind), found) in enumerate(zip(graph.objects, graph.read)):
        if kind != "test":
            continue
        for name, shndx, is_global, _, _ in found["functions"]:
            if not is_global:
                roots.add((o, shndx))
            elif name not in graph.src_functions:
                roots.add(name)
    return graph.reach(roots, stop=lambda n: isinstance(n, str) and "qt_static_metacall" in n)


def name_pass(alive_pretty, names_only=()):
    """What the name pass lists, and which of names_only (functions the link pass cannot judge)
    are used outside their declarations."""
    tags = subprocess.run(
        ["ctags", "-R", "-x", "--languages=C++", "--c++-kinds=+p", "--fields-C++=+{properties}+{template}",
         "--_xformat=%N\t%K\t%F\t%n\t%s\t%{C++.properties}\t%{C++.template}"]
        + [top for top in ("src", "tools/lab") if os.path.isdir(os.path.join(ROOT, top))],
        cwd=ROOT, capture_output=True, text=True, check=True).stdout
    rows = [(row.split("\t") + [""] * 7)[:7] for row in tags.splitlines()]
    class_templates = {(scope + "::" if scope else "") + name
                       for name, kind, _, _, scope, _, params in rows if kind in ("class", "struct") and params}
    decl, own_virtual, candidates, lines = {}, set(), {}, {}
    for name, kind, path, lineno, scope, props, params in rows:
        if kind not in ("function", "prototype"):
            continue
        text = source_line(os.path.join(ROOT, path), int(lineno))
        if re.search(rf"[(,=!&|]\s*{re.escape(name)}\s*\(", text):
            continue  # a call ctags took for a declaration (static_assert(f(), ...))
        decl.setdefault(name, set()).add((path, int(lineno)))
        if not path.startswith("src/"):
            continue
        is_virtual = "virtual" in props.split(",") or re.search(r"\bvirtual\b", text)
        overrides = re.search(r"\b(override|final)\b", text)
        if is_virtual and not overrides:
            own_virtual.add(name)
        inline_body = kind == "function" and path.endswith(".h")
        template = bool(params) or scope in class_templates
        if is_virtual or overrides or template or inline_body:
            candidates.setdefault(name, []).append((path, int(lineno), scope, bool(is_virtual or overrides)))
    for name in names_only:
        candidates.setdefault(name, [])

    token = re.compile(r"[A-Za-z_]\w*")
    strip = re.compile(r'//[^\n]*|/\*.*?\*/|R"\((?:.|\n)*?\)"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
    uses = {}
    for top in ("src", "tools/lab"):
        for folder, _, files in os.walk(os.path.join(ROOT, top)):
            for f in files:
                if not f.endswith((".h", ".cpp", ".inc")):
                    continue
                path = os.path.relpath(os.path.join(folder, f), ROOT)
                code = strip.sub(lambda m: "\n" * m.group(0).count("\n") if m.group(0)[0] not in "\"R" else '""',
                                 open(os.path.join(ROOT, path), errors="replace").read())
                for n, line in enumerate(code.split("\n"), 1):
                    for t in set(token.findall(line)):
                        if t in candidates:
                            uses.setdefault(t, set()).add((path, n))

    found = []
    named = {name for name in names_only if uses.get(name, set()) - decl.get(name, set())}
    for name, places in sorted(candidates.items()):
        if name.startswith(("~", "operator", "__anon")) or uses.get(name, set()) - decl.get(name, set()):
            continue
        for path, lineno, scope, virtual in places:
            # An override of a class outside src/ only (an event of Qt's) is the framework's to call.
            if virtual and name not in own_virtual:
                continue
            if scope and scope.split("::")[-1] == name:
                continue  # a constructor
            if re.search(r"=\s*0\s*;", source_line(os.path.join(ROOT, path), lineno)):
                continue  # pure: its overrides are what runs
            short = re.sub(r"^kiplo::", "", (scope + "::" if scope else "") + name)
            if short in alive_pretty and not virtual:
                continue  # a program holds its body (a vtable holds every virtual one)
            found.append(Found(f"{path}:{lineno}", short, short, "name", False, None))
    return found, named


def read_kept():
    """Qualified names (without "kiplo::"), several a line, each line's reason after "#". A
    conversion operator's name holds blanks ("gpu::Image::operator bool")."""
    kept = {}
    kept_file = os.path.join(ROOT, "scripts", "dead-functions-kept.txt")
    if os.path.exists(kept_file):
        for line in open(kept_file):
            text, _, why = line.partition("#")
            names = []
            for word in text.split():
                last = names[-1].split("::")[-1] if names else ""
                if last == "operator" or re.fullmatch(r"operator .*\b(const|volatile|unsigned|signed|long|short)", last):
                    names[-1] += " " + word
                else:
                    names.append(word)
            for name in names:
                kept[name] = why.strip()
    return kept


def no_inline_files(build_dir, objects):
    """(source, error) of each file of src/ compiled without its inline functions."""
    found = []
    for obj, kind in objects:
        if kind == "src" and os.path.exists(obj + NO_INLINE_RECORD):
            with open(obj + NO_INLINE_RECORD) as f:
                for line in f:
                    source, _, error = line.rstrip("\n").partition("\t")
                    found.append((os.path.relpath(source, ROOT), error))
    return sorted(found)


def main():
    if sys.argv[1:2] == ["--link"]:
        sys.exit(link_program(sys.argv[2:]))
    if sys.argv[1:2] == ["--compile"]:
        sys.exit(compile_object(sys.argv[2:]))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[1])
    parser.add_argument("build_dir", nargs="?", default=os.path.join(ROOT, "build-deadcode"))
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--no-build", action="store_true", help="read BUILD_DIR as it is")
    args = parser.parse_args()
    build_dir = os.path.abspath(args.build_dir)
    if not args.no_build:
        build(build_dir, args.jobs)

    objects = [(o, kind) for o, kind, _ in compiled_objects(build_dir) if kind]
    graph = Graph(objects, read_objects(build_dir, objects, args.jobs))
    kept = read_kept()
    found, alive, places = link_pass(build_dir, graph, kept)
    # A constexpr function may be used only where a constant is worked out, and an always-inline
    # one has no body of its own where it is called: their names count.
    def by_name_only(place):
        path, _, lineno = place.rpartition(":")
        text = source_line(os.path.join(ROOT, path), int(lineno) - 1) + source_line(os.path.join(ROOT, path), int(lineno))
        return re.search(r"\bconst(expr|eval)\b|always_inline", text)
    names_only = {f.short.split("::")[-1] for f in found if by_name_only(f.place)}
    by_name, used = name_pass(alive, names_only)
    found = [f for f in found if not (by_name_only(f.place) and f.short.split("::")[-1] in used)]
    found += by_name
    found += slot_pass(graph, places)

    # What test or benchmark code reaches, for the kept ones: a function by its own symbols (one
    # overload is not another), one the name pass found by its name.
    reached = test_reach(graph)
    reached_names = {short_name(p) for p in demangle(n for n in reached if isinstance(n, str) and n.startswith("_Z")).values()}

    def tested(f):
        return f.short in reached_names if f.symbols is None else bool(f.symbols & reached)

    left, kept_found, untested, through = [], [], [], 0
    for f in sorted(set(found), key=lambda f: (f.place, f.pretty, f.how)):
        if f.short in kept:
            kept_found.append((f.place, f.pretty, f.how, kept[f.short]))
            if not tested(f):
                untested.append(f)
        elif f.through:
            through += 1
        else:
            left.append((f.place, f.pretty, f.how))
    stale = sorted(set(kept) - {f.short for f in found})
    for place, pretty, how in left:
        print(f"{place}  {pretty}  ({how})")
    if kept_found:
        print(f"kept ({len(kept_found)}, scripts/dead-functions-kept.txt says why; {through} more reached only through them):")
        for place, pretty, how, why in kept_found:
            print(f"  {place}  {pretty}  ({how}): {why}")
    for f in untested:
        print(f"kept but no test or benchmark reaches it: {f.short}  ({f.place})")
    for short in stale:
        print(f"kept but not dead (drop it from scripts/dead-functions-kept.txt): {short}")
    fell_back = no_inline_files(build_dir, objects)
    if fell_back:
        print(f"compiled without their inline functions ({len(fell_back)}; the inline functions only they define are not seen):")
        for source, error in fell_back:
            print(f"  {source}: {error}")
    sys.exit(1 if left or untested or stale else 0)


if __name__ == "__main__":
    main()
