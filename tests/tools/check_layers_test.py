"""tools/check-layers on small trees made for each case: it passes a tree
whose dependencies all point down and are linked as they are used, and
names the file, the line and the rule for every include that breaks one.

Usage: python3 check_layers_test.py PATH-OF-check-layers
"""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPT = None

# A tree in the repository's shape, each library linking what it uses.
BASE = {
    "platform/CMakeLists.txt": "baselift_library(baselift_platform PUBLIC nlohmann_json::nlohmann_json PRIVATE ICU::uc)\n",
    "platform/File.h": "#pragma once\n",
    "platform/File.cpp": '#include "platform/File.h"\n#include <unicode/uchar.h>\n',
    "engine/foundation/CMakeLists.txt": "baselift_library(nev_foundation PUBLIC baselift_platform)\n",
    "engine/foundation/NEVTypes.h": '#pragma once\n#include "platform/File.h"\n',
    "engine/foundation/NEVTypes.cpp": '#include "engine/foundation/NEVTypes.h"\n#include <vector>\n',
    "schema/CMakeLists.txt": "baselift_library(baselift_schema)\n",
    "schema/DesktopSchema.h": "#pragma once\n",
    "schema/DesktopSchema.cpp": '#include "schema/DesktopSchema.h"\n',
    "job/CMakeLists.txt": "baselift_library(baselift_job PRIVATE baselift_platform)\n",
    "job/JobUi.h": "#pragma once\n",
    "job/ConversionJob.cpp": '#include "job/JobUi.h"\n#include "platform/File.h"\n',
    "mobile/CMakeLists.txt": textwrap.dedent("""\
        # The mobile store.
        baselift_library(baselift_mobile PUBLIC baselift_job PkgConfig::SQLITE3
                         PRIVATE baselift_schema)
        """),
    "mobile/MobileStore.h": '#pragma once\n#include <sqlite3.h>\n#include "job/JobUi.h"\n',
    "mobile/MobileStore.cpp": '#include "mobile/MobileStore.h"\n#include "schema/DesktopSchema.h"\n',
    "desktop/CMakeLists.txt": "baselift_library(baselift_desktop PUBLIC baselift_job PRIVATE nev_foundation)\n",
    "desktop/EngineDesktopStore.h": '#pragma once\n#include "job/JobUi.h"\n',
    "desktop/EngineDesktopStore.cpp": '#include "desktop/EngineDesktopStore.h"\n#include "engine/foundation/NEVTypes.h"\n',
    "app/CMakeLists.txt": "add_subdirectory(common)\nadd_subdirectory(qt)\n",
    "app/common/CMakeLists.txt": "baselift_library(baselift_window PUBLIC baselift_job)\n",
    "app/common/FormMainLogic.h": '#pragma once\n#include "job/JobUi.h"\n',
    "app/common/FormMainLogic.cpp": '#include "app/common/FormMainLogic.h"\n',
    "app/qt/CMakeLists.txt": textwrap.dedent("""\
        add_library(baselift_gui STATIC Unit_main.cpp)
        target_link_libraries(baselift_gui PUBLIC baselift_window baselift_job Qt6::Widgets
                              PRIVATE baselift_desktop)
        add_executable(baselift main.cpp)
        target_link_libraries(baselift PRIVATE baselift_gui)
        """),
    "app/qt/Unit_main.h": '#pragma once\n#include <QWidget>\n#include "app/common/FormMainLogic.h"\n',
    "app/qt/Unit_main.cpp": '#include "app/qt/Unit_main.h"\n#include "desktop/EngineDesktopStore.h"\n',
    # the program: what the window's library links PUBLIC is its too
    "app/qt/main.cpp": '#include "app/qt/Unit_main.h"\n#include <QWidget>\n#include "job/JobUi.h"\n',
    "platform/Json.h": "#pragma once\n#include <nlohmann/json.hpp>\n#include <sys/stat.h>\n#include <cstdint>\n",
    "cli/CMakeLists.txt": "baselift_library(baselift_cli_core PRIVATE baselift_job baselift_mobile)\n",
    "cli/Commands.cpp": '#include "job/JobUi.h"\n#include "mobile/MobileStore.h"\n',
    "tests/job/JobTest.cpp": '#include "cli/Commands.h"\n#include "../TempDir.h"\n',
    "bench/convert/ConvertBench.cpp": '#include "app/qt/Unit_main.h"\n',
}


def run(files):
    """Exit status and output of the script on BASE changed by `files`
    (a value of None removes the file)."""
    tree = dict(BASE)
    tree.update(files)
    with tempfile.TemporaryDirectory() as root:
        for name, text in tree.items():
            if text is None:
                continue
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        return done.returncode, done.stdout


class CheckLayersTest(unittest.TestCase):
    def test_a_tree_whose_dependencies_point_down_passes(self):
        self.assertEqual(run({}), (0, ""))

    def test_the_engine_including_any_folder_above_it_fails(self):
        for folder, header in [("job", "job/JobUi.h"), ("desktop", "desktop/EngineDesktopStore.h"),
                               ("app/qt", "app/qt/Unit_main.h"), ("cli", "cli/Commands.h")]:
            with self.subTest(folder=folder):
                status, out = run({"engine/foundation/NEVTypes.cpp":
                                   '#include "engine/foundation/NEVTypes.h"\n\n#include "' + header + '"\n'})
                self.assertEqual(status, 1)
                self.assertEqual(out, f"engine/foundation/NEVTypes.cpp:3: includes {header}: "
                                      f"engine/foundation/ may not include {folder}/ (a higher layer)\n")

    def test_includes_that_break_a_rule_are_named_with_the_rule(self):
        cases = [
            # the two stores are of one layer
            ({"desktop/EngineDesktopStore.cpp": '#include "mobile/MobileStore.h"\n'},
             "desktop/EngineDesktopStore.cpp:1: includes mobile/MobileStore.h: "
             "desktop/ may not include mobile/ (a library of the same layer)"),
            # a lower layer that CMake does not link
            ({"job/ConversionJob.cpp": '#include "schema/DesktopSchema.h"\n'},
             "job/ConversionJob.cpp:1: includes schema/DesktopSchema.h: baselift_job in job/CMakeLists.txt does not "
             "link schema/"),
            # a PRIVATE dependency used by a header
            ({"job/JobUi.h": '#pragma once\n#include "platform/File.h"\n'},
             "job/JobUi.h:2: includes platform/File.h: a header needs platform/ linked PUBLIC by baselift_job in "
             "job/CMakeLists.txt"),
            # SQLite in the job, Qt in the engine
            ({"job/ConversionJob.cpp": "#include <sqlite3.h>\n"},
             "job/ConversionJob.cpp:1: includes sqlite3.h: baselift_job in job/CMakeLists.txt does not link "
             "PkgConfig::SQLITE3*"),
            ({"engine/foundation/NEVTypes.cpp": "#include <QString>\n"},
             "engine/foundation/NEVTypes.cpp:1: includes QString: "
             "nev_foundation in engine/foundation/CMakeLists.txt does not link Qt6::*"),
            ({"platform/File.h": "#pragma once\n#include <unicode/uchar.h>\n"},
             "platform/File.h:2: includes unicode/uchar.h: a header needs ICU::* linked PUBLIC by baselift_platform "
             "in platform/CMakeLists.txt"),
            # includes that are not paths into a library folder
            ({"mobile/MobileStore.cpp": '#include "MobileStore.h"\n'},
             "mobile/MobileStore.cpp:1: includes MobileStore.h: not a path from the repository root into a "
             "library folder"),
            ({"cli/Commands.cpp": '#include "tests/TempDir.h"\n'},
             "cli/Commands.cpp:1: includes tests/TempDir.h: not a path from the repository root into a "
             "library folder"),
        ]
        for files, finding in cases:
            with self.subTest(finding=finding):
                self.assertEqual(run(files), (1, finding + "\n"))

    def test_each_way_round_the_rules_is_caught(self):
        engine_cpp = "engine/foundation/NEVTypes.cpp"
        cases = [
            # project headers in angle brackets: the include path has the root too
            ({engine_cpp: "#include <job/JobUi.h>\n"},
             ["engine/foundation/NEVTypes.cpp:1: includes job/JobUi.h: a project header in angle brackets "
              "(quote it)",
              "engine/foundation/NEVTypes.cpp:1: includes job/JobUi.h: engine/foundation/ may not include job/ "
              "(a higher layer)"]),
            ({"mobile/MobileStore.cpp": "#include <desktop/EngineDesktopStore.h>\n"},
             ["mobile/MobileStore.cpp:1: includes desktop/EngineDesktopStore.h: a project header in angle "
              "brackets (quote it)",
              "mobile/MobileStore.cpp:1: includes desktop/EngineDesktopStore.h: mobile/ may not include "
              "desktop/ (a library of the same layer)"]),
            # an external library reached only through a lower layer's PUBLIC link
            ({engine_cpp: "#include <nlohmann/json.hpp>\n"},
             ["engine/foundation/NEVTypes.cpp:1: includes nlohmann/json.hpp: nev_foundation in "
              "engine/foundation/CMakeLists.txt does not link nlohmann_json::*"]),
            # an external header nobody declared
            ({engine_cpp: "#include <boost/any.hpp>\n"},
             ["engine/foundation/NEVTypes.cpp:1: includes boost/any.hpp: an external header that "
              "tools/check-layers does not know (add it to EXTERNAL_HEADERS with the target that provides it)"]),
            # both spellings of the cipher library's folder
            ({"job/ConversionJob.cpp": "#include <cryptopp/aes.h>\n#include <crypto++/aes.h>\n"},
             ["job/ConversionJob.cpp:1: includes cryptopp/aes.h: baselift_job in job/CMakeLists.txt does not "
              "link PkgConfig::CRYPTOPP*",
              "job/ConversionJob.cpp:2: includes crypto++/aes.h: baselift_job in job/CMakeLists.txt does not "
              "link PkgConfig::CRYPTOPP*"]),
            # a file in a subfolder of a library
            ({"engine/foundation/detail/Bits.h": '#pragma once\n#include "job/JobUi.h"\n'},
             ["engine/foundation/detail/Bits.h:2: includes job/JobUi.h: engine/foundation/ may not include "
              "job/ (a higher layer)"]),
            # an include the check cannot read
            ({engine_cpp: '#define HEADER "job/JobUi.h"\n#include HEADER\n'},
             ["engine/foundation/NEVTypes.cpp:2: includes HEADER: an include through a macro, which the check "
              "cannot follow (name the header)"]),
            # a path that climbs out of the folder it starts in, and a line continued
            ({engine_cpp: '#include "engine/foundation/../../job/JobUi.h"\n  #  include \\\n  "job/JobUi.h"\n'},
             ["engine/foundation/NEVTypes.cpp:1: includes engine/foundation/../../job/JobUi.h: not a path from "
              "the repository root into a library folder",
              "engine/foundation/NEVTypes.cpp:2: includes job/JobUi.h: engine/foundation/ may not include job/ "
              "(a higher layer)"]),
            # links per target: the program links the window's library, which
            # links the desktop store PRIVATE, so the program may not use it
            ({"app/qt/main.cpp": '#include "desktop/EngineDesktopStore.h"\n'},
             ["app/qt/main.cpp:1: includes desktop/EngineDesktopStore.h: baselift in app/qt/CMakeLists.txt does "
              "not link desktop/"]),
        ]
        for files, findings in cases:
            with self.subTest(finding=findings[0]):
                self.assertEqual(run(files), (1, "".join(f + "\n" for f in findings)))

    def test_cmake_that_links_upward_or_unknown_targets_fails(self):
        cases = [
            ({"engine/foundation/CMakeLists.txt": "baselift_library(nev_foundation PUBLIC baselift_platform\n"
                                                  "  PRIVATE baselift_job)\n"},
             "engine/foundation/CMakeLists.txt:1: nev_foundation depends on job/, which is not a lower layer"),
            ({"schema/CMakeLists.txt": "\n\nbaselift_library(baselift_schema PRIVATE baselift_nothing)\n"},
             "schema/CMakeLists.txt:3: links 'baselift_nothing', which no library folder defines"),
            ({"extras/CMakeLists.txt": "baselift_library(extras)\n"},
             "extras/CMakeLists.txt: extras/ is not in the layer map of tools/check-layers"),
            ({"schema/CMakeLists.txt": None},
             "schema/: sources without a CMakeLists.txt"),
        ]
        for files, finding in cases:
            with self.subTest(finding=finding):
                status, out = run(files)
                self.assertEqual(status, 1)
                self.assertIn(finding + "\n", out)

    def test_the_findings_of_several_files_are_all_reported(self):
        status, out = run({"job/JobUi.h": '#pragma once\n#include "app/qt/Unit_main.h"\n',
                           "schema/DesktopSchema.cpp": '#include "job/JobUi.h"\n'})
        self.assertEqual(status, 1)
        self.assertEqual(out.splitlines(), [
            "job/JobUi.h:2: includes app/qt/Unit_main.h: job/ may not include app/qt/ (a higher layer)",
            "schema/DesktopSchema.cpp:1: includes job/JobUi.h: schema/ may not include job/ (a higher layer)",
        ])


if __name__ == "__main__":
    SCRIPT = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
