#!/usr/bin/env python3
"""Lists the functions of src/ that nothing reaches.

    scripts/dead-functions.py [--jobs N] [--no-build] [BUILD_DIR]      (build-deadcode/ by default)

Callers that count: the application (kiplo), kiplo-lab and the resource generator; tests and
benchmarks do not. The script configures BUILD_DIR (unoptimised, so that nothing is inlined
away, inline functions compiled in every object that sees them, one section per function, linked
with --gc-sections, tests and benchmarks on), builds it, and prints one function a line,
"file:line  name  (pass)". Those kept on purpose are listed in scripts/dead-functions-kept.txt
with their reason and printed apart, with a count of what only they reach. Each must be called
by test or benchmark code, or by what that code calls (through calls, addresses taken and the
tables of the classes it makes; not through moc's tables nor other objects' static initialisers).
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
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAMS = ("kiplo", "kiplo-lab", "tools/kiplo_resgen")
RELINKED = "kiplo-lab"  # the program that links every library
CONFIGURE = [
    "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Debug",
    "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g1 -DNDEBUG", "-DCMAKE_C_FLAGS_DEBUG=-O0 -g1 -DNDEBUG",
    "-DCMAKE_CXX_FLAGS=-ffunction-sections -fdata-sections", "-DCMAKE_C_FLAGS=-ffunction-sections -fdata-sections",
    "-DCMAKE_EXE_LINKER_FLAGS=-Wl,--gc-sections", "-DKIPLO_BUILD_TESTS=ON", "-DKIPLO_BUILD_BENCH=ON",
    # Tests export their symbols (for crash reports), which would keep every function of theirs.
    f"-DCMAKE_CXX_LINKER_LAUNCHER={sys.executable};{os.path.abspath(__file__)};--link",
]
UNEXPORTED = ("-rdynamic", "-Wl,--export-dynamic")
# Inline functions are compiled too, so that the linker sees the ones nothing calls. A file that
# does not build so (vector code that builds only where it is inlined into a function made for a
# wider processor, or a compiler fault) is compiled as it is.
KEEP_INLINE = "-fkeep-inline-functions"


def compile_keeping_inline(command):
    kept = subprocess.run(command[:1] + [KEEP_INLINE] + command[1:], capture_output=True, text=True)
    if kept.returncode:
        os.execvp(command[0], command)
    sys.stdout.write(kept.stdout)
    sys.stderr.write(kept.stderr)
    sys.exit(kept.returncode)


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw).stdout


def build(build_dir, jobs):
    cache = os.path.join(build_dir, "CMakeCache.txt")
    if os.path.exists(cache) and "--gc-sections" not in open(cache).read():
        sys.exit(f"{build_dir} is a build of another kind (no --gc-sections); name a folder of this script's own")
    os.makedirs(build_dir, exist_ok=True)
    compiler = os.path.join(build_dir, "keep-inline-c++")
    with open(compiler, "w") as f:
        f.write(f'#!/bin/sh\nexec "{sys.executable}" "{os.path.abspath(__file__)}" --compile '
                f'"{shutil.which(os.environ.get("CXX", "g++"))}" "$@"\n')
    os.chmod(compiler, 0o755)
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, f"-DCMAKE_CXX_COMPILER={compiler}"] + CONFIGURE,
                   check=True, stdout=subprocess.DEVNULL)
    made = subprocess.run(["cmake", "--build", build_dir, f"-j{jobs}"], capture_output=True, text=True)
    if made.returncode:
        failed = [line for line in made.stdout.splitlines() if "error" in line or line.startswith("FAILED")]
        sys.exit("the build failed:\n" + "\n".join(failed[-20:] or made.stdout.splitlines()[-20:]))


def demangle(names):
    names = sorted(set(names))
    out = run(["c++filt"], input="\n".join(names)).splitlines()
    return dict(zip(names, out))


def kept_symbols(binary):
    """Function symbols a linked binary holds: global names, and (source file, name) of local ones."""
    globals_, locals_, source = set(), set(), None
    for line in run(["readelf", "-sW", binary]).splitlines():
        f = line.split()
        if len(f) < 8 or not f[0].endswith(":"):
            continue
        kind, bind, name = f[3], f[4], f[7]
        if kind == "FILE":
            source = name
        elif kind == "FUNC" and f[6] != "UND":
            if bind == "LOCAL":
                locals_.add((source, name))
            else:
                globals_.add(name)
    return globals_, locals_


def object_functions(obj):
    """(name, global, file, line) of every function an object defines, with its declaration's place."""
    found = []
    for line in run(["nm", "-l", "--defined-only", obj]).splitlines():
        head, _, place = line.partition("\t")
        f = head.split()
        if len(f) != 3 or f[1] not in "TtWw" or not place:
            continue
        path, _, lineno = place.rpartition(":")
        found.append((f[2], f[1] in "TW", os.path.normpath(path), int(lineno) if lineno.isdigit() else 0))
    return found


SECTION = re.compile(r"^\.(?:text|data\.rel\.ro\.local|data\.rel\.ro|data\.rel\.local|data\.rel|rodata|data|bss)\.")
OBJECT_DATA = ("_ZTV", "_ZTT", "_ZTI", "_ZTS")  # vtables and type information


def section_symbol(section):
    return SECTION.sub("", section)


def object_references(obj):
    """What each function or object of an object file refers to: {its symbol: {symbols}}."""
    refs, current = {}, None
    for line in run(["readelf", "-rW", obj]).splitlines():
        if line.startswith("Relocation section"):
            section = line.split("'")[1].removeprefix(".rela")
            current = refs.setdefault(section_symbol(section), set()) if SECTION.match(section) else None
            continue
        f = line.split()
        if current is not None and len(f) >= 5 and f[2].startswith("R_"):
            current.add(section_symbol(f[4]))
    return refs


def all_objects(build_dir, folders):
    return [os.path.join(d, f) for top in folders for d, _, fs in os.walk(os.path.join(build_dir, top))
            for f in fs if f.endswith(".o")]


def source_objects(build_dir):
    """Objects of the libraries of src/, with the name of their source file."""
    objects = []
    top = os.path.join(build_dir, "src")
    for folder, dirs, files in os.walk(top):
        dirs[:] = [d for d in dirs if not d.endswith("_autogen")]
        if "/CMakeFiles/kiplo_" not in folder + "/":
            continue
        for f in files:
            if f.endswith(".cpp.o") and "_autogen" not in folder:
                objects.append((os.path.join(folder, f), f[:-2]))
    return objects


def source_line(path, lineno, cache={}):
    if path not in cache:
        try:
            cache[path] = open(path, errors="replace").read().splitlines()
        except OSError:
            cache[path] = []
    lines = cache[path]
    return lines[lineno - 1] if 0 < lineno <= len(lines) else ""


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
        if depth == 0 and re.match(r"(?<![\w@])operator\b", text[i:]) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r"operator\s*(\(\)|\[\]|[^\s(]+)", text[i:])
            out += m.group(0)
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


def relink(build_dir, target, roots):
    """Links target again into a file of its own with roots as extra starting points of the
    linker's walk; returns that file."""
    command = run(["ninja", "-C", build_dir, "-t", "commands", target]).splitlines()[-1]
    output = os.path.join(build_dir, "dead-functions-" + os.path.basename(target))
    command = re.sub(rf"(^|\s)-o\s+{re.escape(target)}(\s)", rf"\1-o {output}\2", command, count=1)
    with open(output + ".roots", "w") as f:
        f.write("".join(f"-Wl,--undefined={root}\n" for root in sorted(roots)))
    command = command.replace(f"-o {output}", f"-o {output} @{output}.roots", 1)
    subprocess.run(command, shell=True, cwd=build_dir, check=True)
    return output


def link_pass(build_dir, kept):
    """Functions of src/ no program holds: (place, pretty name, short name, "link", reached
    through a kept function), and the short names of what the programs hold."""
    programs = [os.path.join(build_dir, p) for p in PROGRAMS]
    objects = source_objects(build_dir)
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        held = list(pool.map(kept_symbols, programs))
        defined = list(pool.map(object_functions, [o for o, _ in objects]))
    alive_globals = set().union(*(g for g, _ in held))
    alive_locals = set().union(*(l for _, l in held))

    src = os.path.join(ROOT, "src") + os.sep
    groups = {}   # (file, line) -> {symbol: (source file, global)}
    for (obj, source), functions in zip(objects, defined):
        for name, is_global, path, lineno in functions:
            if path.startswith(src):
                groups.setdefault((path, lineno), {})[name] = (source, is_global)
    names = demangle(n for g in groups.values() for n in g)

    # The kept ones (and what they call) are held by a program that links every library, linked
    # again with them as roots.
    roots = {n for g in groups.values() for n, (_, is_global) in g.items()
             if is_global and short_name(names[n]) in kept}
    through_globals, through_locals = kept_symbols(relink(build_dir, RELINKED, roots)) if roots else (set(), set())

    def holds(name, source, is_global, globals_, locals_):
        return name in globals_ if is_global else (source, name) in locals_

    found = []
    for (path, lineno), symbols in groups.items():
        # One place, one function: its instantiations and constructor entries go together.
        by_function = {}
        for name, (source, is_global) in symbols.items():
            pretty = names.get(name, name)
            if "{lambda(" in pretty or pretty.startswith(("thunk to", "virtual thunk to", "non-virtual thunk to")):
                continue
            by_function.setdefault(short_name(pretty), []).append((pretty, name, source, is_global))
        for short, entries in by_function.items():
            if any(holds(n, s, g, alive_globals, alive_locals) for _, n, s, g in entries):
                continue
            if not is_written(source_line(path, lineno), short.split("::")[-1].lstrip("~")):
                continue  # a special member the compiler wrote (its class is listed through its own)
            through = any(holds(n, s, g, through_globals, through_locals) for _, n, s, g in entries)
            pretty = min(p for p, _, _, _ in entries)
            found.append((f"{os.path.relpath(path, ROOT)}:{lineno}", pretty, short, "link", through))
    alive = {short_name(p) for p in demangle(n for n in alive_globals | through_globals if n.startswith("_Z")).values()}
    places = {name: (path, lineno) for (path, lineno), symbols in groups.items()
              for name, (_, is_global) in symbols.items() if is_global and name in alive_globals}
    return found, alive, places, {n for g in groups.values() for n in g}


def merged_references(objects):
    refs = {}
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        for found in pool.map(object_references, objects):
            for symbol, targets in found.items():
                refs.setdefault(symbol, set()).update(targets)
    return refs


def string_literals(folders):
    found = set()
    for top in folders:
        for folder, _, files in os.walk(os.path.join(ROOT, top)):
            for f in files:
                if f.endswith((".h", ".cpp")):
                    found.update(re.findall(r'"((?:\\.|[^"\\\n])*)"', open(os.path.join(folder, f), errors="replace").read()))
    return found


def slot_pass(refs, places):
    """Slots and invokable methods the programs hold only through moc's tables: nothing else
    refers to them (no connection, no call) and no string names them for a call by name."""
    referrers = {}
    for symbol, targets in refs.items():
        for target in targets:
            referrers.setdefault(target, set()).add(symbol)
    metacalls = {s for s in refs if "qt_static_metacall" in s}
    targets = {t for m in metacalls for t in refs[m] if t in places}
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
        found.append((f"{os.path.relpath(path, ROOT)}:{lineno}", names[target], short, "slot", False))
    return found


def tested_functions(build_dir, program_refs, source_symbols):
    """Short names of what test or benchmark code calls, and what those go on to call, through
    calls, addresses taken and the tables of the classes they make; not through moc's tables,
    which would reach every slot of a class made."""
    test_refs = merged_references(all_objects(build_dir, ("tests", "bench")))
    return {short_name(p) for p in demangle(n for n in test_reach(test_refs, program_refs, source_symbols)
                                            if n.startswith("_Z")).values()}


def test_reach(test_refs, program_refs, source_symbols):
    refs = dict(program_refs)
    for symbol, targets in test_refs.items():
        refs[symbol] = refs.get(symbol, set()) | targets
    calls = {t for symbol, targets in test_refs.items()
             if symbol not in source_symbols and not symbol.startswith(OBJECT_DATA) for t in targets}
    reached, todo = set(calls), list(calls)
    while todo:
        symbol = todo.pop()
        if "qt_static_metacall" in symbol:
            continue
        # A complete constructor or destructor shares its base entry's section and references.
        for target in refs.get(symbol, set()) | refs.get(re.sub(r"([CD])1(E|I)", r"\g<1>2\2", symbol), set()):
            if target not in reached:
                reached.add(target)
                todo.append(target)
    return reached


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
            found.append((f"{path}:{lineno}", short, short, "name", False))
    return found, named


def read_kept():
    """Qualified names (without "kiplo::"), several a line, each line's reason after "#"."""
    kept = {}
    kept_file = os.path.join(ROOT, "scripts", "dead-functions-kept.txt")
    if os.path.exists(kept_file):
        for line in open(kept_file):
            names, _, why = line.partition("#")
            for name in names.split():
                kept[name] = why.strip()
    return kept


def main():
    if sys.argv[1:2] == ["--link"]:
        command = [a for a in sys.argv[2:] if a not in UNEXPORTED]
        os.execvp(command[0], command)
    if sys.argv[1:2] == ["--compile"]:
        compile_keeping_inline(sys.argv[2:])
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[1])
    parser.add_argument("build_dir", nargs="?", default=os.path.join(ROOT, "build-deadcode"))
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--no-build", action="store_true", help="read BUILD_DIR as it is")
    args = parser.parse_args()
    build_dir = os.path.abspath(args.build_dir)
    if not args.no_build:
        build(build_dir, args.jobs)

    kept = read_kept()
    found, alive, places, source_symbols = link_pass(build_dir, kept)
    # A constexpr function may be used only where a constant is worked out, and an always-inline
    # one has no body of its own where it is called: their names count.
    def by_name_only(place):
        path, _, lineno = place.rpartition(":")
        text = source_line(os.path.join(ROOT, path), int(lineno) - 1) + source_line(os.path.join(ROOT, path), int(lineno))
        return re.search(r"\bconst(expr|eval)\b|always_inline", text)
    names_only = {f[2].split("::")[-1] for f in found if by_name_only(f[0])}
    by_name, used = name_pass(alive, names_only)
    found = [f for f in found if not (by_name_only(f[0]) and f[2].split("::")[-1] in used)]
    found += by_name
    program_refs = merged_references(all_objects(build_dir, ("src", "tools")))
    found += slot_pass(program_refs, places)

    # What test or benchmark code calls, for the kept ones.
    tested = tested_functions(build_dir, program_refs, source_symbols)

    left, kept_found, untested, through = [], [], [], 0
    for place, pretty, short, how, reached in sorted(set(found)):
        if short in kept:
            kept_found.append((place, pretty, how, kept[short]))
            if short not in tested:
                untested.append(short)
        elif reached:
            through += 1
        else:
            left.append((place, pretty, how))
    stale = sorted(set(kept) - {f[2] for f in found})
    for place, pretty, how in left:
        print(f"{place}  {pretty}  ({how})")
    if kept_found:
        print(f"kept ({len(kept_found)}, scripts/dead-functions-kept.txt says why; {through} more reached only through them):")
        for place, pretty, how, why in kept_found:
            print(f"  {place}  {pretty}  ({how}): {why}")
    for short in sorted(set(untested)):
        print(f"kept but no test or benchmark reaches it: {short}")
    for short in stale:
        print(f"kept but not dead (drop it from scripts/dead-functions-kept.txt): {short}")
    sys.exit(1 if left or untested or stale else 0)


if __name__ == "__main__":
    main()
