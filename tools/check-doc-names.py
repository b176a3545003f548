"""Fails when README.md, bench/README.md or docs/*.md name a file or a test that
does not exist, or when they or the texts of packaging/ count the rune kinds
wrong.

    check-doc-names.py <source folder> <ctest> <build folder>

Read as the docs stand when it runs, against the files of the source folder
as they stand then:
- a link's target, relative to the document, and every `code` span that looks
  like a path (a folder and a name, or a name with a source file's ending,
  such as `core/skill.h`, `ui/accessibility.{h,cpp}` or `messagebox.h`) must
  be a file or folder: from the top of the tree, beside the document, or, for
  a bare name, anywhere in the tree. A path whose NAME.in exists is made
  by configure, one whose NAME.cpp exists is the program built from it, and
  one that a source file spells out whole is made by the build (what the
  Windows zip holds, what the Qt build leaves beside it). Absolute paths, the build folder and spans with a blank or a
  placeholder (`<...>`, `*`) name things outside the tree and are left alone.
- a `code` span `tst_name` or `tst_name::case` must be a CTest entry of the
  build folder, or one that the CMake files define for another system's build
  (the Windows suites), and `case` a test function in tests/tst_name.cpp; any other
  lower-case span with an underscore must be a CTest entry, a target of the
  build, or a word of the sources, so that a renamed entry is caught too.
- a number before "rune kinds", "kinds", "result boxes" or "counts", in words
  or in figures ("thirteen rune kinds", "13 result boxes"), must be the number
  of kinds in the catalogue of core/skill.h; a figure after "to" is the end of
  a range ("1000 to 20 counts") and is left alone.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE_ENDINGS = (".cpp", ".h", ".sh", ".py", ".md", ".png", ".json", ".xml", ".txt", ".rc",
                  ".ico", ".bmp", ".supp", ".dict", ".in", ".svg", ".desktop")
SKIPPED_FOLDERS = {".git", "build"}
CODE_SPAN = re.compile(r"`([^`\n]+)`")
LINK = re.compile(r"\]\(([^)\s]+)\)")
SNAKE = re.compile(r"[a-z][a-z0-9]*(?:_[a-z0-9]+)+(?:::\w+)?")
NUMBER_WORDS = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
                "ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen",
                "seventeen", "eighteen", "nineteen", "twenty"]
KIND_COUNT = re.compile(rf"(?<!\bto )\b({'|'.join(NUMBER_WORDS)}|\d+)\s+"
                        r"(?:rune\s+kinds|kinds|(?:result\s+)?boxes|counts)\b", re.I)
PACKAGING_TEXTS = ["packaging/CMakeLists.txt", "packaging/halvex-calculator.1",
                   "packaging/halvex-calculator.metainfo.xml.in",
                   "packaging/windows/README.txt.in"]


def documents(top):
    names = ["README.md", os.path.join("bench", "README.md")]
    names += sorted(os.path.join("docs", n) for n in os.listdir(os.path.join(top, "docs"))
                    if n.endswith(".md"))
    return [n for n in names if os.path.isfile(os.path.join(top, n))]


def tree(top):
    """Every file of the tree outside the build and .git folders, relative to top."""
    files = []
    for folder, subfolders, names in os.walk(top):
        subfolders[:] = [s for s in subfolders if s not in SKIPPED_FOLDERS]
        files += [os.path.relpath(os.path.join(folder, n), top) for n in names]
    return files


def text_of_sources(top, files):
    texts = []
    for name in files:
        if name.endswith(".md") or os.path.getsize(os.path.join(top, name)) > 1 << 20:
            continue
        with open(os.path.join(top, name), encoding="utf-8", errors="ignore") as f:
            texts.append(f.read())
    return "\n".join(texts)


def ctest_entries(ctest, build):
    # Even a listing writes Testing/Temporary/LastTest.log, and this check runs
    # inside the ctest run whose log tools/skipped-cases.sh reads afterwards:
    # the listing is made from a copy of the build's test files.
    with tempfile.TemporaryDirectory() as copy:
        for folder, _, files in os.walk(build):
            if "CTestTestfile.cmake" in files:
                target = os.path.join(copy, os.path.relpath(folder, build))
                os.makedirs(target, exist_ok=True)
                shutil.copy(os.path.join(folder, "CTestTestfile.cmake"), target)
        shown = subprocess.run([ctest, "--show-only=json-v1"], cwd=copy, check=True,
                               capture_output=True, text=True).stdout
    return {test["name"] for test in json.loads(shown)["tests"]}


def rune_kind_count(top):
    """The entries of kRuneKinds in core/skill.h."""
    with open(os.path.join(top, "core", "skill.h")) as f:
        catalogue = re.search(r"kRuneKinds\s*=.*?\(\{(.*?)\}\);", f.read(), re.S)
    if not catalogue:
        sys.exit("FAIL core/skill.h: no catalogue kRuneKinds found")
    return len(re.findall(r"\{\s*\"", catalogue.group(1)))


def wrong_kind_counts(name, text, count):
    """The places in the text that count the kinds otherwise than `count`, also
    where a line break falls inside the words."""
    problems = []
    for match in KIND_COUNT.finditer(text):
        said = match.group(1).lower()
        number = int(said) if said.isdigit() else NUMBER_WORDS.index(said)
        if number != count:
            line = text.count("\n", 0, match.start()) + 1
            words = " ".join(match.group(0).split())
            problems.append(f"{name}:{line}: \"{words}\", but core/skill.h has {count} "
                            "rune kinds")
    return problems


def build_targets(top, files):
    """Targets and test entries that the CMake files define, for any system, and
    patterns for the entries a loop names (`${suite}_windowsvista`)."""
    targets, patterns = set(), []
    for name in files:
        if os.path.basename(name) == "CMakeLists.txt" or name.endswith(".cmake"):
            with open(os.path.join(top, name)) as f:
                targets.update(re.findall(
                    r"(?:add_executable|add_library|add_custom_target|halvex_add_test"
                    r"|add_test\(\s*NAME)\(?\s*([\w-]+)",
                    text := f.read()))
                patterns += [re.sub(r"\\\$\\\{\w+\\\}", r"\\w+", re.escape(n))
                             for n in re.findall(r"add_test\(\s*NAME\s+(\S*\$\{\S+)", text)]
    return targets, patterns


def without_fences(text):
    """The text with its fenced code blocks blanked out (line numbers kept)."""
    return re.sub(r"^```.*?^```", lambda m: "\n" * m.group(0).count("\n"), text,
                  flags=re.M | re.S)


def expanded(path):
    """ui/accessibility.{h,cpp} -> ui/accessibility.h, ui/accessibility.cpp"""
    m = re.search(r"\{([^{}]*)\}", path)
    if not m:
        return [path]
    return [p for choice in m.group(1).split(",")
            for p in expanded(path[:m.start()] + choice + path[m.end():])]


def looks_like_path(span):
    if re.search(r"[\s<>*?$]", span) or span.startswith(("/", "~", "-", "http")):
        return False
    if span.startswith("build/") or "=" in span or not re.search(r"[A-Za-z]", span):
        return False
    return "/" in span or span.endswith(SOURCE_ENDINGS)


def path_exists(top, document, path, basenames, sources):
    path = re.sub(r":\d+(-\d+)?$", "", path).split("#")[0]
    if not path:
        return True
    beside = os.path.join(top, os.path.dirname(document), path)
    for candidate in (os.path.join(top, path), beside):
        if any(os.path.exists(candidate + made) for made in ("", ".in", ".cpp")):
            return True
    if "/" not in path.rstrip("/") and path.rstrip("/") in basenames:
        return True
    return re.search(rf"(?<![\w.]){re.escape(path.rstrip('/'))}(?![\w.])", sources) is not None


def main():
    top, ctest, build = sys.argv[1:4]
    files = tree(top)
    basenames = {os.path.basename(f) for f in files}
    basenames |= {os.path.basename(os.path.dirname(f)) for f in files}  # folders too
    entries = ctest_entries(ctest, build)
    targets, patterns = build_targets(top, files)
    sources = text_of_sources(top, files)
    words = set(re.findall(r"\w+", sources))
    kinds = rune_kind_count(top)
    problems = []
    for text_file in PACKAGING_TEXTS:
        with open(os.path.join(top, text_file)) as f:
            problems += wrong_kind_counts(text_file, f.read(), kinds)
    for document in documents(top):
        with open(os.path.join(top, document)) as f:
            text = without_fences(f.read())
        problems += wrong_kind_counts(document, text, kinds)
        for number, line in enumerate(text.split("\n"), start=1):
            where = f"{document}:{number}"
            for target in LINK.findall(line):
                if re.match(r"[a-z]+:", target) or target.startswith("#"):
                    continue
                if not path_exists(top, document, target, basenames, sources):
                    problems.append(f"{where}: the link {target} leads to no file")
            for span in CODE_SPAN.findall(line):
                if looks_like_path(span):
                    for path in expanded(span):
                        if not path_exists(top, document, path, basenames, sources):
                            problems.append(f"{where}: `{span}` names no file ({path})")
                elif SNAKE.fullmatch(span):
                    name, _, case = span.partition("::")
                    if name.startswith("tst_") or case:
                        if name not in entries | targets and not any(
                                re.fullmatch(p, name) for p in patterns):
                            problems.append(f"{where}: `{span}`: no CTest entry {name}")
                        elif case and not re.search(
                                rf"\b{re.escape(case)}\s*\(",
                                open(os.path.join(top, "tests", name + ".cpp")).read()
                                if os.path.isfile(os.path.join(top, "tests", name + ".cpp"))
                                else ""):
                            problems.append(f"{where}: `{span}`: no test function {case}")
                    elif name not in entries | targets | words:
                        problems.append(f"{where}: `{span}` is no CTest entry, target or "
                                        "word of the sources")
    for problem in problems:
        print("FAIL " + problem)
    print(f"{len(problems)} name(s) or count(s) in the docs that are wrong" if problems
          else f"every file and test the docs name exists, and every count of the {kinds} "
          "rune kinds is right")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
