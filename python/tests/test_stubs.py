"""The type stubs (__init__.pyi) say what the package has: every function's
parameters in order, every result's attributes."""

import ast
import inspect

import solarcell
from conftest import SOURCE

STUBS = ast.parse((SOURCE / "python" / "solarcell" / "__init__.pyi").read_text(encoding="utf-8"))


def test_functions_take_what_the_stubs_say():
    functions = [node for node in STUBS.body if isinstance(node, ast.FunctionDef)]
    assert {f.name for f in functions} == {name for name in solarcell.__all__ if name[0].islower()}
    for node in functions:
        stub = [a.arg for a in node.args.posonlyargs + node.args.args] + ["*"] + [a.arg for a in node.args.kwonlyargs]
        real = inspect.signature(getattr(solarcell, node.name)).parameters.values()
        positional = [p.name for p in real if p.kind != inspect.Parameter.KEYWORD_ONLY]
        keyword = [p.name for p in real if p.kind == inspect.Parameter.KEYWORD_ONLY]
        assert stub == positional + ["*"] + keyword, node.name


def test_results_have_what_the_stubs_say():
    curve = solarcell.read(SOURCE / "docs/example-iv.csv")
    fitted = solarcell.fit(curve, intervals="profile")
    objects = {"SweepResult": solarcell.sweep(), "MeasuredCurve": curve, "FitResult": fitted,
               "Parameter": fitted.parameters["rs"]}
    for node in STUBS.body:
        if isinstance(node, ast.ClassDef) and node.name in objects:
            stub = {n.target.id for n in node.body if isinstance(n, ast.AnnAssign)}
            public = {name for name in vars(objects[node.name]) if not name.startswith("_")}
            assert stub == public, node.name
