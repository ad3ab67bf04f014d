"""The documentation as a user meets it: the README's install and tutorial run as
written in a fresh virtual environment without the network, and every public
function and method says what it takes and gives."""

from __future__ import annotations

import inspect
import os
import re
import subprocess

import zelk
from conftest import ROOT


def _section(text: str, heading: str) -> str:
    start = text.index(f"\n## {heading}\n")
    end = text.find("\n## ", start + 1)
    return text[start:end if end >= 0 else len(text)]


def _indented_commands(section: str) -> list[str]:
    return [line[4:] for line in section.splitlines() if line.startswith("    ")]


def test_the_readme_installs_and_runs_as_written(tmp_path):
    readme = (ROOT / "python" / "README.md").read_text(encoding="utf-8")
    install = _indented_commands(_section(readme, "Install"))
    tutorial = re.search(r"```python\n(.*?)```",
                         _section(readme, "From the archive's tables to a plot"), re.S)
    assert install and tutorial
    lines = tutorial.group(1).splitlines()
    assert len(lines) == 5, lines
    # The top README gives the same install.
    top = _indented_commands(_section((ROOT / "README.md").read_text(encoding="utf-8"),
                                      "The Python package"))
    assert top == install

    # A home of its own (the venv is made where "~" says), pip barred from any index:
    # everything must come from Debian's packages.
    home = tmp_path / "home"
    home.mkdir()
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("PIP_", "VIRTUAL_ENV", "PYTHON", "MPL"))}
    env.update(HOME=str(home), PIP_NO_INDEX="1")
    for command in install:
        done = subprocess.run(["bash", "-c", command], cwd=ROOT, env=env, capture_output=True,
                              text=True)
        assert done.returncode == 0, f"{command}\n{done.stdout[-3000:]}\n{done.stderr[-3000:]}"

    # The five lines, in a folder of their own beside the checkout's examples (the
    # README runs them from the top folder; the map is written here, not there).
    work = tmp_path / "work"
    work.mkdir()
    (work / "examples").symlink_to(ROOT / "examples")
    (work / "tutorial.py").write_text(tutorial.group(1), encoding="utf-8")
    python = home / "zelk-venv" / "bin" / "python"
    done = subprocess.run([str(python), "tutorial.py"], cwd=work, env=env, capture_output=True,
                          text=True)
    assert done.returncode == 0, done.stderr[-3000:]
    assert "bioname" in done.stdout and "coord2" in done.stdout
    assert (work / "map.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def _public() -> list[tuple[str, object]]:
    found = []
    for name in zelk.__all__:
        obj = getattr(zelk, name)
        found.append((name, obj))
        if inspect.isclass(obj):
            for attr, value in vars(obj).items():
                if attr.startswith("_") and attr != "__repr__":
                    continue
                if isinstance(value, property):
                    found.append((f"{name}.{attr}", value.fget))
                elif callable(value):
                    found.append((f"{name}.{attr}", value))
    return found


def test_every_public_function_has_a_numpydoc_docstring_and_type_hints():
    faults = []
    for name, obj in _public():
        doc = inspect.getdoc(obj) or ""
        if not doc:
            faults.append(f"{name}: no docstring")
            continue
        if inspect.isclass(obj):
            if "Attributes\n----------" not in doc:
                faults.append(f"{name}: no Attributes section")
            continue
        signature = inspect.signature(obj)
        params = [p for p in signature.parameters.values() if p.name not in ("self", "cls")]
        # The names the Parameters section describes ("yea, nay, missing : ..." too).
        described = {n.strip() for entry in re.findall(r"^(\S[^:\n]*?) :", doc, re.M)
                     for n in entry.split(",")}
        for p in params:
            if p.annotation is inspect.Parameter.empty:
                faults.append(f"{name}: {p.name} has no type hint")
            if p.name not in described:
                faults.append(f"{name}: {p.name} is not in its Parameters section")
        if signature.return_annotation is inspect.Signature.empty:
            faults.append(f"{name}: no return type hint")
        if params and "Parameters\n----------" not in doc:
            faults.append(f"{name}: no Parameters section")
    assert not faults, "\n".join(faults)
