// Any bytes as a mesh file (the first byte picks .gltf, .glb or .obj; a buffer file "b.bin"
// lies beside it): read into a mesh whose every triangle names a vertex it has, or refused with
// a message, never a crash or a read past what the file holds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/engine/mesh_file.hpp"
#include "platform/engine/root_file.hpp"

namespace {

const std::filesystem::path& folder() {
  static const std::filesystem::path made = [] {
    std::filesystem::path p =
        std::filesystem::temp_directory_path() / ("swkit_mesh_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    std::ofstream(p / "b.bin", std::ios::binary) << std::string(96, '\x01');
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder(), ignored);
    });
    return p;
  }();
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* name = data[0] == 'b' ? "m.glb" : data[0] == 'o' ? "m.obj" : "m.gltf";
  {
    std::ofstream out(folder() / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  swkit::MeshData mesh;
  std::string error;
  if (swkit::readMeshFile(swkit::RootedPath(folder(), name), name, mesh, error)) {
    if (mesh.triangles.empty() || mesh.triangles.size() % 3 != 0) std::abort();
    if (mesh.normals.size() != mesh.vertices.size() || mesh.uv.size() != mesh.vertices.size()) std::abort();
    for (const std::uint32_t index : mesh.triangles)
      if (index >= mesh.vertices.size()) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
