#!/usr/bin/env python3
"""Lists the functions (and lambdas) of C++ files that are longer than a number of lines.

usage: dev/long-functions.py [--lines N] [--count] PATH...

A brace counter, not a parser: a block counts as a function when the text before its opening brace ends
in a parameter list (with qualifiers, an initialiser list or a trailing return type after it) and is not
a control statement. Lines run from the line of the opening brace to the closing one. Good enough to
compare a tree with itself before and after a change.
"""
import argparse
import os
import re
import sys

CONTROL = re.compile(r"\b(if|for|while|switch|catch|do|else|return)\s*(\(.*\))?\s*$")


def strip(text):
    """Blanks comments, string and character literals, keeping line breaks."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():  # digit separator 1'000
                out.append(c)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def functions(path):
    text = strip(open(path, encoding="utf-8", errors="replace").read())
    stack = []  # (is_function, start line, header)
    line = 1
    last = 0  # index after the last ; { or }
    found = []
    for i, c in enumerate(text):
        if c == "\n":
            line += 1
        elif c == "{":
            head = " ".join(text[last:i].split())
            head_no_init = re.sub(r"\)\s*:\s*[^;]*$", ")", head)  # constructor initialisers
            head_no_init = re.sub(r"->\s*[\w:<>,\s*&]+$", "", head_no_init)  # trailing return type
            head_no_init = re.sub(r"\b(const|override|noexcept|mutable|final)\b\s*$", "", head_no_init).strip()
            head_no_init = re.sub(r"\b(const|override|noexcept|mutable|final)\b\s*$", "", head_no_init).strip()
            is_function = head_no_init.endswith(")") and not CONTROL.search(head_no_init)
            stack.append((is_function, line, head[-80:]))
            last = i + 1
        elif c == "}":
            if stack:
                is_function, start, head = stack.pop()
                if is_function:
                    found.append((line - start + 1, path, start, head))
            last = i + 1
        elif c == ";":
            last = i + 1
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lines", type=int, default=60, help="longer than this many lines (default 60)")
    parser.add_argument("--count", action="store_true", help="print only the number of such functions")
    parser.add_argument("paths", nargs="+")
    args = parser.parse_args()
    files = []
    for p in args.paths:
        if os.path.isdir(p):
            for d, _, names in os.walk(p):
                files += [os.path.join(d, f) for f in names if f.endswith((".cpp", ".h", ".cc", ".hpp"))]
        else:
            files.append(p)
    long_ones = sorted(f for path in sorted(files) for f in functions(path) if f[0] > args.lines)
    if args.count:
        print(len(long_ones))
        return
    for size, path, start, head in reversed(long_ones):
        print(f"{size:5} {path}:{start}  {head}")


if __name__ == "__main__":
    sys.exit(main())
