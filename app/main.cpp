// duoscope: command line host of the OV Duoscope effect module.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "app/Demo.h"
#include "app/ModuleLocator.h"
#include "framework/AcfHost.h"

int main(int argc, char** argv) {
  CLI::App cli{"duoscope: spectral comparison of a signal with a side-chain reference"};
  cli.require_subcommand(1);
  std::string modulePath;
  cli.add_option("--module", modulePath, "effect module to load (default: ../lib/ov-duoscope.so)");

  CLI::App* demo = cli.add_subcommand("demo", "play a generated signal through the effect");

  CLI11_PARSE(cli, argc, argv);

  const std::string path = app::LocateModule(modulePath);
  std::string error;
  auto module = AcfModule::Load(path, &error);
  if (!module) {
    std::fprintf(stderr, "duoscope: %s\n", error.c_str());
    return 1;
  }
  if (demo->parsed()) return app::RunDemo(*module);
  return 1;
}
