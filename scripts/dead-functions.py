#!/usr/bin/env python3
"""Lists the functions of src/ that nothing reaches.

    scripts/dead-functions.py [BUILD_DIR]      (build/ by default, built beforehand)

Callers that count: the application (kiplo), kiplo-lab and the resource generator; tests and
benchmarks do not. Prints one function a line, "file:line  name  (pass)", the kept ones (listed
with their reason in scripts/dead-functions-kept.txt) apart, and exits 1 when anything else is left.

Two passes:
 - link: a call graph of the programs' objects from their symbol tables and relocations (readelf).
   It starts at main and the static initialisers of every object the programs link (an archive
   member counts when a program holds one of its symbols) and follows every reference: calls,
   addresses taken, vtables, moc's tables. A function of src/ with an out-of-line body that the
   walk never reaches is listed. What the optimiser inlined everywhere leaves no body, and a vtable
   keeps every virtual function of a class that is made; the second pass looks at those.
 - name: a function of src/ defined in a header (inline), a template, or a virtual function of a
   class of src/, whose name appears in src/ and tools/lab only where a function of that name is
   declared or defined (comments and strings left out). A name that only overrides a class outside
   src/ (one of Qt's events) is the framework's to call.
"""
import bisect
import concurrent.futures
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
PROGRAMS = [os.path.join(BUILD, p) for p in ("kiplo", "kiplo-lab", "tools/kiplo_resgen")]

# Clones the optimiser makes of a function (foo.cold, foo.isra.0, foo.constprop.0, foo.part.0)
# count as the function.
def base_name(name):
    return name.split(".", 1)[0] if name.startswith("_Z") else name


def read_object(path):
    """Sections, symbols and relocations of one object, as readelf prints them."""
    out = subprocess.run(["readelf", "-SsrW", path], capture_output=True, text=True).stdout
    sections = {}      # index -> name
    rela_target = {}   # offset of a relocation section -> index of the section it applies to
    symbols = []       # (section index, value, size, name, type, bind)
    relocs = []        # (target section index, offset, type, symbol name, addend)
    mode, current = None, None
    sec_re = re.compile(r"^\s*\[\s*(\d+)\]\s+(\S*)\s+(\S+)\s+[0-9a-f]+\s+([0-9a-f]+)\s+[0-9a-f]+\s+[0-9a-f]+\s+\S*\s*(\d+)\s+(\d+)\s+\d+$")
    for line in out.splitlines():
        if line.startswith("Section Headers:"):
            mode = "sections"
            continue
        if line.startswith("Symbol table"):
            mode = "symbols"
            continue
        m = re.match(r"Relocation section '([^']*)' at offset 0x([0-9a-f]+)", line)
        if m:
            mode, current = "relocs", rela_target.get(int(m.group(2), 16))
            continue
        if mode == "sections":
            m = sec_re.match(line)
            if m:
                index, name, kind, offset, info = int(m.group(1)), m.group(2), m.group(3), int(m.group(4), 16), int(m.group(6))
                sections[index] = name
                if kind in ("RELA", "REL"):
                    rela_target[offset] = info
        elif mode == "symbols":
            f = line.split()
            if len(f) >= 8 and f[0].endswith(":") and f[6].isdigit():
                symbols.append((int(f[6]), int(f[1], 16), int(f[2], 0) if not f[2].startswith("0x") else int(f[2], 16),
                                f[7], f[3], f[4]))
            elif len(f) >= 7 and f[0].endswith(":") and f[3] == "SECTION" and f[6].isdigit():
                pass
        elif mode == "relocs" and current is not None:
            f = line.split()
            if len(f) >= 5 and re.fullmatch(r"[0-9a-f]{16}", f[0]):
                rest = line.split(None, 4)[4]
                m = re.match(r"(\S+)\s*([+-])\s*([0-9a-f]+)$", rest)
                if m:
                    name, addend = m.group(1), int(m.group(3), 16) * (1 if m.group(2) == "+" else -1)
                else:
                    name, addend = rest.strip(), 0
                relocs.append((current, int(f[0], 16), f[2], name, addend))
    return sections, symbols, relocs


def local_calls(path):
    """(caller, callee) pairs the assembler resolved inside one section (a call or an address of a
    local function beside its caller): they leave no relocation, only the instruction. An
    instruction with a relocation shows a placeholder address instead; the relocation counts."""
    out = subprocess.run(["objdump", "-dr", "--no-show-raw-insn", "-w", path], capture_output=True, text=True).stdout
    pairs, current, pending = set(), None, None
    head = re.compile(r"^[0-9a-f]+ <([^>]+)>:$")
    target = re.compile(r"(?:#|call|jmp|j[a-z]+)\s+[0-9a-f]+ <([^>+]+)(?:\+0x[0-9a-f]+)?>")
    for line in out.splitlines():
        if "R_X86_64_" in line:
            pending = None
            continue
        if pending:
            pairs.add(pending)
            pending = None
        m = head.match(line)
        if m:
            current = m.group(1)
            continue
        if current and "<" in line:
            m = target.search(line)
            if m and m.group(1) != current:
                pending = (current, m.group(1))
    if pending:
        pairs.add(pending)
    return pairs


def defined_names(program):
    out = subprocess.run(["nm", "--defined-only", program], capture_output=True, text=True).stdout
    return {l.split()[-1] for l in out.splitlines() if len(l.split()) == 3}


def source_of(obj):
    """The source of an object of src/ (src/<folder>/.../X.cpp), or None."""
    m = re.search(r"/CMakeFiles/kiplo_[^/]*\.dir/(.*)\.o$", obj)
    if not m or "_autogen" in obj:
        return None
    rel = os.path.relpath(os.path.dirname(obj.split("/CMakeFiles/")[0] + "/"), BUILD)
    return os.path.normpath(os.path.join(rel, m.group(1))) if rel.startswith("src") else None


def link_pass():
    objects = []
    for folder, dirs, files in os.walk(BUILD):
        rel = os.path.relpath(folder, BUILD)
        if rel.startswith(("tests", "bench", "_deps")):
            dirs[:] = []
            continue
        objects += [os.path.join(folder, f) for f in files if f.endswith(".o") and "/CMakeFiles/" in os.path.join(folder, f)]
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        parsed = dict(zip(objects, pool.map(read_object, objects)))
        calls = dict(zip(objects, pool.map(local_calls, objects)))
        kept = set().union(*pool.map(defined_names, PROGRAMS))

    # An archive member is linked when a program holds one of its global symbols, or when its
    # archive is linked whole (the registries of kernels and lab commands); a program's own
    # objects (main) always are.
    whole = set()
    for archive in re.findall(r"--whole-archive\s+(\S+\.a)\b", open(os.path.join(BUILD, "build.ninja")).read()):
        folder, name = os.path.split(archive)
        whole.add(os.path.join(BUILD, folder, "CMakeFiles", name[3:-2] + ".dir") + "/")
    linked = set()
    for obj, (sections, symbols, _) in parsed.items():
        globals_ = {n for (_, _, _, n, t, b) in symbols if b == "GLOBAL" and t in ("FUNC", "OBJECT")}
        if globals_ & kept or "main" in globals_ or any(obj.startswith(w) for w in whole):
            linked.add(obj)

    def node(obj, name, bind):
        name = base_name(name)
        return name if bind in ("GLOBAL", "WEAK", "UNIQUE") else (obj, name)

    edges, roots, functions = {}, set(), {}
    for obj, (sections, symbols, relocs) in parsed.items():
        by_section = {}
        bind_of = {}
        for sec, value, size, name, kind, bind in symbols:
            if kind in ("FUNC", "OBJECT", "NOTYPE") and name:
                by_section.setdefault(sec, []).append((value, size, name, bind))
                bind_of.setdefault(name, bind)
                if kind == "FUNC":
                    functions.setdefault(node(obj, name, bind), set()).add(obj)
        for sec in by_section:
            by_section[sec].sort()
            # Aliases (a constructor's complete and base object entries) share one body.
            at = {}
            for value, size, name, bind in by_section[sec]:
                at.setdefault(value, []).append(node(obj, name, bind))
            for names in at.values():
                for a in names:
                    edges.setdefault(a, set()).update(b for b in names if b != a)
        starts = {sec: [s[0] for s in syms] for sec, syms in by_section.items()}
        index_of_name = {}
        for index, name in sections.items():
            index_of_name.setdefault(name, index)

        def holder(sec, address):
            syms = by_section.get(sec)
            if syms:
                i = bisect.bisect_right(starts[sec], address) - 1
                if i >= 0:
                    value, size, name, bind = syms[i]
                    if value <= address < value + max(size, 1):
                        return node(obj, name, bind)
            return (obj, "section", sec)

        for caller, callee in calls[obj]:
            if caller in bind_of and callee in bind_of:
                edges.setdefault(node(obj, caller, bind_of[caller]), set()).add(node(obj, callee, bind_of[callee]))
        for sec, offset, kind, name, addend in relocs:
            frm = holder(sec, offset)
            section_name = sections.get(sec, "")
            if section_name.startswith((".eh_frame", ".debug", ".gcc_except_table", ".note", ".comment")):
                continue
            if name in index_of_name and name not in bind_of:
                target_sec = index_of_name[name]
                pc_relative = kind.endswith(("PC32", "PLT32", "PC64"))
                to = holder(target_sec, addend + 4 if pc_relative else addend)
                if to[1:2] == ("section",) and pc_relative:
                    to = holder(target_sec, addend)
            else:
                to = node(obj, name, bind_of.get(name, "GLOBAL"))
            # A switch's table of relative jumps (unnamed, in read-only data) points inside the
            # function that reads it, which reaches that function anyway.
            if isinstance(frm, tuple) and frm[1:2] == ("section",) and kind.endswith("PC32") and name.startswith(".text") \
                    and not section_name.startswith((".init_array", ".ctors", ".preinit_array")):
                continue
            if section_name.startswith((".init_array", ".ctors", ".preinit_array")):
                if obj in linked:
                    roots.add(to)
                continue
            edges.setdefault(frm, set()).add(to)
        if obj in linked:
            for sec, value, size, name, kind, bind in symbols:
                if name == "main" and kind == "FUNC":
                    roots.add("main")

    reached, stack = set(roots), list(roots)
    while stack:
        for to in edges.get(stack.pop(), ()):
            if to not in reached:
                reached.add(to)
                stack.append(to)

    dead = {}
    for n, objs in functions.items():
        if n in reached:
            continue
        name = n if isinstance(n, str) else n[1]
        for obj in objs:
            if source_of(obj):
                dead.setdefault(name, set()).add(obj)
    return dead, {n if isinstance(n, str) else n[1] for n in reached}


def demangle(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout
    return dict(zip(names, out.splitlines()))


def where(pretty, objs):
    """file:line of a function's definition: the line of its object's source that names it."""
    source = next((source_of(o) for o in sorted(objs) if source_of(o)), None)
    if not source:
        return "?"
    qualified = re.sub(r"\(.*$", "", pretty)
    parts = [p for p in qualified.split("::") if p and not p.startswith("(anonymous")]
    name = parts[-1] if parts else qualified
    owner = parts[-2] if len(parts) > 1 else None
    try:
        text = open(os.path.join(ROOT, source), errors="replace").read().splitlines()
    except OSError:
        return source
    for pattern in ([rf"\b{re.escape(owner)}::{re.escape(name)}\s*\("] if owner else []) + [rf"\b{re.escape(name)}\s*\("]:
        for n, line in enumerate(text, 1):
            if re.search(pattern, line):
                return f"{source}:{n}"
    return source


def name_pass():
    tags = subprocess.run(
        ["ctags", "-R", "-x", "--languages=C++", "--c++-kinds=+p", "--fields-C++=+{properties}+{template}",
         "--_xformat=%N\t%K\t%F\t%n\t%s\t%{C++.properties}\t%{C++.template}", "src", "tools/lab"],
        cwd=ROOT, capture_output=True, text=True, check=True).stdout
    rows = [(row.split("\t") + [""] * 7)[:7] for row in tags.splitlines()]
    class_templates = {(scope + "::" if scope else "") + name
                       for name, kind, _, _, scope, _, params in rows if kind in ("class", "struct") and params}
    decl, own_virtual, candidates, lines = {}, set(), {}, {}
    for name, kind, path, lineno, scope, props, params in rows:
        if kind not in ("function", "prototype"):
            continue
        decl.setdefault(name, set()).add((path, int(lineno)))
        if not path.startswith("src/"):
            continue
        if path not in lines:
            lines[path] = open(os.path.join(ROOT, path), errors="replace").read().splitlines()
        text = lines[path][int(lineno) - 1]
        is_virtual = "virtual" in props.split(",") or re.search(r"\bvirtual\b", text)
        overrides = re.search(r"\b(override|final)\b", text)
        if is_virtual and not overrides:
            own_virtual.add(name)
        inline_body = kind == "function" and path.endswith(".h")
        template = bool(params) or scope in class_templates
        if is_virtual or overrides or template or inline_body:
            candidates.setdefault(name, []).append((path, int(lineno), scope, bool(is_virtual or overrides)))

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
    for name, places in sorted(candidates.items()):
        if name.startswith(("~", "operator", "__anon")) or uses.get(name, set()) - decl.get(name, set()):
            continue
        for path, lineno, scope, virtual in places:
            # An override of a class outside src/ only (an event of Qt's) is the framework's to call.
            if virtual and name not in own_virtual:
                continue
            if scope and scope.split("::")[-1] == name:
                continue  # a constructor
            found.append((f"{path}:{lineno}", (scope + "::" if scope else "") + name, "name"))
    return found


def main():
    dead, _ = link_pass()
    names = demangle(sorted(dead))
    found = []
    by_demangled = {}
    for sym, objs in dead.items():
        by_demangled.setdefault(names.get(sym, sym), (sym, objs))
    for pretty, (sym, objs) in sorted(by_demangled.items()):
        # Our own functions only: a library's template made for one of them goes with it.
        if not pretty.startswith(("kiplo::", "(anonymous namespace)::")) or "{lambda(" in pretty or "thunk to" in pretty:
            continue
        if not any(source_of(o) and os.path.exists(os.path.join(ROOT, source_of(o))) for o in objs):
            continue  # generated code
        found.append((where(pretty, objs), pretty, "link"))
    found += name_pass()

    kept = {}
    kept_file = os.path.join(ROOT, "scripts", "dead-functions-kept.txt")
    if os.path.exists(kept_file):
        for line in open(kept_file):
            line = line.split("#", 1)
            name = line[0].strip()
            if name:
                kept[name] = line[1].strip() if len(line) > 1 else ""
    left, kept_found = [], []
    for place, name, how in sorted(set(found)):
        short = re.sub(r"\(.*$", "", name).replace("kiplo::", "")
        (kept_found if short in kept else left).append((place, name, how, kept.get(short)))
    for place, name, how, _ in left:
        print(f"{place}  {name}  ({how})")
    if kept_found:
        print(f"kept ({len(kept_found)}, scripts/dead-functions-kept.txt says why):")
        for place, name, how, why in kept_found:
            print(f"  {place}  {name}  ({how}): {why}")
    sys.exit(1 if left else 0)


if __name__ == "__main__":
    main()
