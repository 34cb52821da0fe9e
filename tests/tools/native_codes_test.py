"""Each raise site of the engine has its own native code, so that a code a
user reports names one place: finds every site (NEVRaise, NEVRaiseKind,
NEVRaiseOS and ENEVException with a literal code or a named constant of
the file) under engine/ and fails on a code given at two sites unless
shared_native_codes.txt names it with the reason; an entry whose code is no
longer shared fails too, so that the list stays true.

Usage: python3 native_codes_test.py REPOSITORY-ROOT
A raise that passes on a code it received (a helper's parameter) is not a
site of its own. The calls of such helpers that name a code
(CheckOpen(20135), NEVGetBlobPage(..., 20280)) are not counted here yet.
"""

import os
import re
import sys
import tempfile
import unittest

ROOT = None
ALLOW_LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "shared_native_codes.txt")

# The code is the first argument of NEVRaise and ENEVException and the
# second of NEVRaiseKind and NEVRaiseOS (after the kind or the OS error).
SITE = re.compile(r"\b(?:NEVRaise\s*\(|ENEVException\s*\(|NEVRaiseKind\s*\(([^,]*),|NEVRaiseOS\s*\(([^,]*),)"
                  r"\s*(\w+)\s*,")
CONSTANT = re.compile(r"\bconstexpr\s+(?:int32_t|int)\s+(\w+)\s*=\s*(\d{5})\s*;")
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)


def without_comments(text):
    """The text with comments blanked, keeping line numbers."""
    return COMMENT.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def raise_sites(root):
    """code -> [file:line] of every raise site under engine/."""
    sites = {}
    for folder, dirs, files in os.walk(os.path.join(root, "engine")):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith((".cpp", ".h", ".inc")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = without_comments(f.read())
            constants = dict(CONSTANT.findall(text))
            for m in SITE.finditer(text):
                code = m.group(3)
                code = constants.get(code, code)
                if not code.isdigit():
                    continue  # a helper passing on its caller's code
                where = f"{os.path.relpath(path, root)}:{text.count(chr(10), 0, m.start()) + 1}"
                sites.setdefault(int(code), []).append(where)
    return sites


def allowed_codes(path):
    codes = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                code, reason = line.split(None, 1)
                codes[int(code)] = reason
    return codes


def findings(root, allow_list):
    sites = raise_sites(root)
    allowed = allowed_codes(allow_list)
    out = []
    for code, where in sorted(sites.items()):
        if len(where) > 1 and code not in allowed:
            out.append(f"{code} is raised at {len(where)} sites: {', '.join(where)}")
    for code in sorted(allowed):
        if len(sites.get(code, [])) < 2:
            out.append(f"{code} is listed as shared in {os.path.basename(allow_list)} but raised at "
                       f"{len(sites.get(code, []))} site(s)")
    return out


class NativeCodesTest(unittest.TestCase):
    def test_every_raise_site_of_the_engine_has_its_own_code(self):
        self.assertEqual(findings(ROOT, ALLOW_LIST), [])

    def test_a_code_at_two_sites_is_found_whatever_form_raises_it(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "engine", "storage"))
            with open(os.path.join(root, "engine", "storage", "A.cpp"), "w") as f:
                f.write('constexpr int32_t kErr = 20026;\n'
                        'void F() { NEVRaise(20026, "Invalid index page"); }\n'
                        'void G() {\n  NEVRaiseKind(platform::ErrorKind::Damaged,\n    20026, "x");\n}\n'
                        'void H() { throw ENEVException(kErr, "y"); }\n'
                        'void I() { NEVRaiseOS(errno, 20026, "z"); }\n'
                        '// NEVRaise(30001, "a comment is no site");\n'
                        'void J() { NEVRaise(30001, "one site"); NEVRaise(code, "a helper"); }\n')
            allow = os.path.join(root, "allow.txt")
            with open(allow, "w") as f:
                f.write("# none\n10104  a stale entry\n")
            self.assertEqual(findings(root, allow), [
                "20026 is raised at 4 sites: engine/storage/A.cpp:2, engine/storage/A.cpp:4, "
                "engine/storage/A.cpp:7, engine/storage/A.cpp:8",
                "10104 is listed as shared in allow.txt but raised at 0 site(s)",
            ])


if __name__ == "__main__":
    ROOT = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
