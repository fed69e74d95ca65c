"""The layer check passes a tree in order and names the one include that breaks it."""
import pathlib
import subprocess
import sys
import tempfile

check = sys.argv[1]


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            path = pathlib.Path(root, name)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        result = subprocess.run([sys.executable, check, root], capture_output=True, text=True)
        return result.returncode, result.stderr


in_order = {
    "platform/file_ops.h": "#include <string>\n",
    "project/project_file.cpp": '#include "project/project_file.h"\n#include "platform/file_ops.h"\n',
    "scan/update_command.cpp": '#include "local/folder_walk.h"\n',
}
status, output = run(in_order)
assert status == 0 and output == "", (status, output)

cases = {
    "from above": ("project/project_file.cpp", '#include "scan/update_command.h"\n', "project may not include scan/"),
    "from a peer": ("scan/update_command.cpp", '#include "publish/upload_command.h"\n', "scan may not include publish/"),
    "unknown folder": ("misc/thing.cpp", "\n", "folder 'misc' is in no layer"),
}
for case, (name, text, expected) in cases.items():
    status, output = run({**in_order, name: text})
    assert status == 1 and expected in output and output.count("\n") == 1, (case, status, output)
print("ok")
