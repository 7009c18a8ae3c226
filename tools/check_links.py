#!/usr/bin/env python3
"""Checks the links of Markdown pages: a relative link must name a file or
folder of the repository that exists, and an anchor (#...) a heading of the
page it points into, by the slugs GitHub gives headings. Links to other
sites are not followed: the check needs no network.

    check_links.py [--root DIR] [PAGE.md ...]

Without pages it checks README.md and docs/*.md under the root (default:
the repository this script is in). Exit code 1 and one line per broken link.
"""
import argparse
import glob
import os
import re
import sys
import unicodedata
import urllib.parse

FENCE = re.compile(r"^\s{0,3}(```|~~~)")
HEADING = re.compile(r"^\s{0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
# The target of every inline link and image: nested forms such as a
# linked image give both of theirs.
INLINE = re.compile(r"\]\(\s*<?([^()\s<>]*(?:\([^()\s]*\)[^()\s<>]*)*)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+\"[^\"]*\")?\s*$")
HTML = re.compile(r"""\b(?:href|src)\s*=\s*["']([^"']+)["']""")
HTML_ANCHOR = re.compile(r"""<a\s[^>]*\b(?:id|name)\s*=\s*["']([^"']+)["']""")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def prose_lines(text):
    """(line number, line) outside fenced code blocks."""
    fence = None
    for number, line in enumerate(text.splitlines(), 1):
        m = FENCE.match(line)
        if m:
            if fence is None:
                fence = m.group(1)
            elif m.group(1) == fence:
                fence = None
            continue
        if fence is None:
            yield number, line


def heading_text(raw):
    """What a heading reads as once rendered: links and images give their
    text, code spans and emphasis lose their marks."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", raw)
    parts = []
    last = 0
    for m in CODE_SPAN.finditer(text):
        parts.append(plain(text[last:m.start()]))
        parts.append(m.group(2).strip())
        last = m.end()
    parts.append(plain(text[last:]))
    return "".join(parts)


def plain(text):
    text = re.sub(r"<[^>]+>", "", text)
    return re.sub(r"(\*\*|__|\*|(?<!\w)_|_(?!\w))", "", text)


def slug(text):
    """GitHub's anchor for a heading: lower case, punctuation dropped
    (letters, digits, marks, '_' and '-' stay), spaces become '-'."""
    kept = []
    for c in text.lower():
        category = unicodedata.category(c)
        if c in " -_" or category[0] in "LNM":
            kept.append(c)
    return "".join(kept).replace(" ", "-")


_anchors = {}


def anchors(path):
    """The anchors a page offers: its headings' slugs and HTML anchors."""
    if path not in _anchors:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        found, seen = set(), {}
        for _, line in prose_lines(text):
            m = HEADING.match(line)
            if m:
                base = slug(heading_text(m.group(2)))
                n = seen.get(base, 0)
                seen[base] = n + 1
                found.add(base if n == 0 else f"{base}-{n}")
            found.update(HTML_ANCHOR.findall(line))
        _anchors[path] = found
    return _anchors[path]


def targets(text):
    """(line number, link target) for every link and image of a page."""
    for number, line in prose_lines(text):
        line = CODE_SPAN.sub("", line)
        m = REFERENCE.match(line)
        if m:
            yield number, m.group(1)
            continue
        for pattern in (INLINE, HTML):
            for target in pattern.findall(line):
                yield number, target


def check_page(page, root):
    problems = []
    with open(page, encoding="utf-8") as f:
        text = f.read()
    shown = os.path.relpath(page, root)
    for number, target in targets(text):
        if SCHEME.match(target):
            continue
        where = f"{shown}:{number}: {target}"
        path, _, anchor = target.partition("#")
        path = urllib.parse.unquote(path)
        if not path:
            resolved = page
        elif path.startswith("/"):
            resolved = os.path.join(root, path.lstrip("/"))
        else:
            resolved = os.path.join(os.path.dirname(page), path)
        resolved = os.path.normpath(resolved)
        if os.path.relpath(resolved, root).startswith(".."):
            problems.append(f"{where}: outside the repository")
        elif not os.path.exists(resolved):
            problems.append(f"{where}: no such file")
        elif anchor and resolved.endswith(".md") and os.path.isfile(resolved):
            if urllib.parse.unquote(anchor) not in anchors(resolved):
                problems.append(f"{where}: no such heading in {os.path.relpath(resolved, root)}")
    return problems


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    ap.add_argument("pages", nargs="*")
    a = ap.parse_args()
    root = os.path.abspath(a.root)
    pages = [os.path.abspath(p) for p in a.pages] or (
        [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs", "*.md"))))
    problems = []
    for page in pages:
        problems += check_page(page, root)
    for p in problems:
        print(p)
    print(f"{len(pages)} pages checked, {len(problems)} broken links", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
