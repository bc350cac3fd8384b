// Stages, unpacks and commits one release: unpack_helper <store root> <archive>.
#include <cstdio>

#include "update_kit/release_store.hpp"
#include "update_kit/unpack.hpp"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  update_kit::ReleaseStore store(argv[1]);
  auto staging = store.stage();
  if (!staging) return 1;
  if (auto ok = update_kit::unpack_tar_gz(argv[2], staging->path()); !ok) {
    std::fprintf(stderr, "%s\n", ok.error().c_str());
    return 1;
  }
  return store.commit(std::move(*staging)) ? 0 : 1;
}
