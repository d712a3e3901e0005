# The session pool runs networks on ONNX Runtime; its header hands out sessions.
include(OnnxRuntime)
target_link_libraries(velmaro_core_models PUBLIC Velmaro::OnnxRuntime)
