// duoscope: command line host of the OV Duoscope effect module.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/Analyze.h"
#include "app/Demo.h"
#include "app/ExitCodes.h"
#include "app/ModuleLocator.h"
#include "app/Play.h"
#include "app/SettingOptions.h"
#include "app/View.h"
#include "host/AcfHost.h"

namespace {

// One option per analysis setting on cmd; each given at most once. Returns them in setting
// order.
std::vector<CLI::Option*> AddSettingOptions(CLI::App* cmd, app::SettingChoices* choices) {
  // Index 0 is each setting's default, and options that are not given never write to their entry.
  choices->fill(0);
  std::vector<CLI::Option*> added;
  for (const app::SettingOption& option : app::SettingOptions()) {
    // The callbacks keep this pointer and write through it during parsing, so *choices must stay
    // at the same address until the parse is done.
    int* value = &(*choices)[static_cast<size_t>(option.setting)];
    if (option.texts.empty()) {
      added.push_back(cmd->add_flag_callback(
                             option.name, [value] { *value = 1; }, option.help)
                          ->group("Analysis settings"));
      continue;
    }
    // Copied for the lambda, because option belongs to a temporary list that is gone when this
    // function returns.
    const int setting = option.setting;
    // The check lets through only the table's own texts, so the callback converts a text that is
    // known to exist. The check's description is emptied so that --help shows the values once,
    // through type_name. Throw makes a repeated option an error instead of letting the last one
    // win.
    added.push_back(cmd->add_option_function<std::string>(
                           option.name,
                           [value, setting](const std::string& text) {
                             *value = analysis::SettingValueOfText(setting, text);
                           },
                           option.help)
                        ->check(CLI::IsMember(option.texts).description(""))
                        ->type_name(option.typeName)
                        ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
                        ->group("Analysis settings"));
  }
  return added;
}

// Parses the command line, checks what the parser cannot, then loads the module and hands over to
// the chosen subcommand. The return value is the process exit code.
int Run(int argc, char** argv) {
  const std::vector<std::string> sizeNames(app::kEditorSizeNames.begin(),
                                           app::kEditorSizeNames.end());
  CLI::App cli{"duoscope: spectral comparison of a signal with a side-chain reference"};
  // Exactly one subcommand is required; without it the parse throws.
  cli.require_subcommand(1);
  std::string modulePath;
  cli.add_option("--module", modulePath,
                 "effect module to load (default: the installed one beside this program)");

  CLI::App* demo = cli.add_subcommand("demo", "play a generated signal through the effect");

  app::AnalyzeOptions analyze;
  CLI::App* analyzeCmd =
      cli.add_subcommand("analyze", "play an audio file through the effect, write its curves");
  analyzeCmd->add_option("MAIN", analyze.mainPath, "main input: a mono or stereo audio file")
      ->required();
  analyzeCmd->add_option("--sidechain", analyze.sideChainPath,
                         "side-chain reference (its first channel); shorter files are followed "
                         "by silence, longer ones cut at the main file's end");
  analyzeCmd->add_option("--json", analyze.jsonPath, "where to write the curves");
  analyzeCmd->add_option("--csv", analyze.csvPath,
                         "where to write the levels per graph point: "
                         "frequency_hz,signal_db,sc_signal_db,diff_db");
  analyzeCmd->add_option("--output", analyze.outputPath,
                         "where to write the pass-through audio, in the main file's format");
  analyzeCmd->add_option("--out", analyze.picturePath,
                         "where to write a PNG picture of the editor after the last block");
  analyzeCmd->add_option("--size", analyze.editorSize, "editor size of the --out picture")
      ->check(CLI::IsMember(sizeNames));
  analyzeCmd->add_option("--block", analyze.blockSize, "frames per host block")
      ->check(CLI::Range(1, 1 << 20))
      ->capture_default_str();
  // Kept so that the code after the parse can tell whether --cursor was given at all; its text is
  // turned into a number by ParseCursor.
  CLI::Option* cursorOption =
      analyzeCmd
          ->add_option("--cursor", analyze.cursorText,
                       "draw the readout at this frequency (Hz) in the --out picture")
          ->type_name("HZ");
  analyzeCmd
      ->add_option("--eq-ir", analyze.eqIrPath,
                   "where to write the impulse response (minimum phase, 32-bit float WAV at the "
                   "main file's rate) of the EQ that makes the main input sound like the "
                   "side-chain")
      ->type_name("WAV");
  analyzeCmd
      ->add_option("--eq-csv", analyze.eqCsvPath,
                   "where to write that EQ's gains: frequency_hz,gain_db at the graph's points "
                   "and the ISO third-octave centres")
      ->type_name("CSV");
  // Kept in setting order, which lets the loop after the parse match each option to its entry in
  // settingsGiven.
  const std::vector<CLI::Option*> analyzeSettings =
      AddSettingOptions(analyzeCmd, &analyze.settings);

  app::ViewOptions view;
  CLI::App* viewCmd = cli.add_subcommand(
      "view", "show the editor in a window while the files play through the effect, looping");
  viewCmd->add_option("MAIN", view.mainPath, "main input: a mono or stereo audio file")->required();
  viewCmd->add_option("--sidechain", view.sideChainPath,
                      "side-chain reference (its first channel)");
  viewCmd->add_option("--size", view.editorSize, "editor size the window opens at")
      ->check(CLI::IsMember(sizeNames));
  AddSettingOptions(viewCmd, &view.settings);
  // An empty group name hides the option from --help while it still works.
  viewCmd->add_flag("--print-sizes", view.printSizes, "print each window size")->group("");

  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help also arrives as an exception, with exit code 0; cli.exit prints the help text and
    // returns that code.
    if (e.get_exit_code() == 0) return cli.exit(e);
    // A word where the subcommand goes that names none: say so, and which there are.
    for (int i = 1; i < argc; ++i) {
      // Looks for the first word that is neither an option nor the value of --module. For
      // "--module x.so foo" it skips two arguments and stops at foo.
      const std::string word = argv[i];
      // The path after --module is a separate argument and must not be taken for a subcommand. The
      // form --module=path starts with a dash and is skipped below.
      if (word == "--module") {
        ++i;
        continue;
      }
      if (word.empty() || word[0] == '-') continue;
      std::string names;
      bool known = false;
      // An empty filter returns every subcommand; without an argument the call would return only
      // those that were parsed.
      for (const CLI::App* sub : cli.get_subcommands({})) {
        known = known || sub->get_name() == word;
        names += (names.empty() ? "" : ", ") + sub->get_name();
      }
      // The subcommand itself is right, so the mistake lies in its arguments and the parser's own
      // message describes it better.
      if (known) break;
      std::fprintf(stderr, "duoscope: no subcommand \"%s\"; the subcommands are %s (see --help)\n",
                   word.c_str(), names.c_str());
      return app::kExitUsage;
    }
    std::string message = e.what();
    // Parser messages can span several lines; joined, each error stays on one line of stderr.
    std::replace(message.begin(), message.end(), '\n', ' ');
    std::fprintf(stderr, "duoscope: %s (see --help)\n", message.c_str());
    return app::kExitUsage;
  }
  // Checked before the module is loaded, so a run that would write nothing fails at once as a
  // usage error.
  if (analyzeCmd->parsed() && !analyze.WritesSomething()) {
    std::fprintf(stderr,
                 "duoscope: analyze needs at least one of --json, --csv, --out, --output, "
                 "--eq-ir, --eq-csv\n");
    return app::kExitUsage;
  }

  if (analyzeCmd->parsed()) {
    // Records whether options were given, which their values cannot show: choosing a default
    // explicitly leaves the same index 0 as leaving the option out.
    analyze.cursorGiven = cursorOption->count() > 0;
    for (size_t s = 0; s < analyzeSettings.size(); ++s)
      analyze.settingsGiven[s] = analyzeSettings[s]->count() > 0;
    std::string cursorError;
    if (!app::ParseCursor(&analyze, &cursorError)) {
      std::fprintf(stderr, "duoscope: %s\n", cursorError.c_str());
      return app::kExitUsage;
    }
  }

  const std::string path = app::LocateModule(modulePath);
  std::string error;
  // On failure the result is empty and error holds the reason. The module stays loaded until Run
  // returns, after the subcommand has finished with it.
  auto module = AcfModule::Load(path, &error);
  if (!module) {
    std::fprintf(stderr, "duoscope: %s\n", error.c_str());
    return app::kExitFailed;
  }
  if (demo->parsed()) return app::RunDemo(*module);
  if (analyzeCmd->parsed()) return app::RunAnalyze(*module, analyze);
  if (viewCmd->parsed()) return app::RunView(*module, view);
  // Reached only if no subcommand was parsed, which require_subcommand(1) already turns into an
  // error above.
  return app::kExitUsage;
}

}  // namespace

// Parse errors are dealt with inside Run; other standard exceptions end here as one line on stderr
// and a failure code instead of terminating the process.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "duoscope: %s\n", e.what());
    return app::kExitFailed;
  }
}
