#include "platform/gtk_module_loader.h"

#include <gmodule.h>

#include <filesystem>

namespace korvane {
namespace {

constexpr char kModuleVariable[] = "KORVANE_GTK_MODULE";

std::filesystem::path ProgramPath() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program;
}

// A program of the build tree takes the module built beside it, never an
// installed one of another version; both paths are compared resolved.
bool RunningFromBuildTree(const std::filesystem::path& program) {
  std::error_code error;
  const std::filesystem::path buildTree =
      std::filesystem::weakly_canonical(KORVANE_BUILD_DIR, error);
  if (error || program.empty()) return false;
  return program.string().starts_with(buildTree.string() + "/");
}

// An installed program looks for the module where the install put it beside
// the program's own directory (../lib/korvane under a plain prefix), wherever
// that prefix is.
std::string ModulePath() {
  const char* chosen = g_getenv(kModuleVariable);
  if (chosen != nullptr && *chosen != '\0') return chosen;
  const std::filesystem::path program = ProgramPath();
  if (RunningFromBuildTree(program)) return KORVANE_GTK_MODULE_BUILD_PATH;
  return (program.parent_path() / KORVANE_GTK_MODULE_FROM_BINDIR).lexically_normal().string();
}

const KorvaneGtkModule* Load(std::string& whyNot) {
  const std::string path = ModulePath();
  GModule* library = g_module_open(path.c_str(), G_MODULE_BIND_LOCAL);
  if (library == nullptr) {
    whyNot = "cannot load the window module: " + std::string(g_module_error());
    return nullptr;
  }
  // GTK registers types and hooks that outlive any attempt to unload it.
  g_module_make_resident(library);
  gpointer entry = nullptr;
  if (!g_module_symbol(library, kKorvaneGtkModuleSymbol, &entry) || entry == nullptr) {
    whyNot = "the window module " + path + " has no entry " + kKorvaneGtkModuleSymbol;
    return nullptr;
  }
  const auto table = reinterpret_cast<const KorvaneGtkModule* (*)()>(entry)();
  if (table == nullptr || table->abi != kKorvaneGtkAbi) {
    whyNot = "the window module " + path + " belongs to another version of Korvane";
    return nullptr;
  }
  char reason[256] = {};
  if (!table->Open(reason, sizeof reason)) {
    whyNot = reason;
    return nullptr;
  }
  return table;
}

}  // namespace

const KorvaneGtkModule* LoadGtkModule(std::string& whyNot) {
  static std::string firstWhyNot;
  static const KorvaneGtkModule* const module = Load(firstWhyNot);
  whyNot = firstWhyNot;
  return module;
}

}  // namespace korvane
