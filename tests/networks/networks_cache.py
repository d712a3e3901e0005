"""The pinned TFLite networks, taken from the npm tarballs that set-up cached (no download)."""
import importlib.util
import os

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "fetch-models.py")


def load_tool():
    spec = importlib.util.spec_from_file_location("fetch_models", TOOL)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def cached_networks():
    """{file name: bytes} of every pinned network whose tarball is in the cache."""
    tool = load_tool()
    cache = tool.default_cache_dir()
    found = {}
    for package in tool.PACKAGES:
        if os.path.exists(os.path.join(cache, tool.tarball_name(package))):
            found.update(tool.extract_networks(package, tool.fetch_package(package, cache)))
    return found
