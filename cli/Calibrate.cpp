// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/Calibrate.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "cli/Outputs.h"
#include "converter/Calibration.h"
#include "converter/Device.h"
#include "converter/DeviceFile.h"
#include "converter/DevicePresets.h"

namespace {

// Adds the calibrate subcommand and does its work in one of two modes, chosen by whether --matches
// has text. Parsing fills a TCalibrateArguments that the returned TCommand shares and reads only
// once the parse is over. Without matches the device goes into a calibration pack; with them the
// text is parsed against the same device, and a device profile is written. In both modes the paths
// are checked before the output is written.
struct TCalibrateArguments {
  std::string Output;
  std::string Matches;
  std::string Device;  // --device's preset name or file; empty: the design's device
  bool Quiet = false;
};

void RunCalibrate(const TCalibrateArguments& arguments, const TCommandContext& context) {
  std::string deviceFile;  // "" for a preset
  const TDeviceProfile device = arguments.Device.empty() ? DesignDevice : ResolveDevice(arguments.Device, &deviceFile);
  if (arguments.Matches.empty()) {
    // Comes before the reporter is made, so a refusal here leaves no progress line begun.
    CheckCommandFiles({{deviceFile, "the device file"}, {arguments.Output, "the calibration pack", true}});
    TProgressReporter progress(context.Err, context.ProgressMode(arguments.Quiet), context.Clock);
    progress.Report(psStarting, 0, "Saving...");
    SaveCalibrationPack(device, arguments.Output);
    progress.Report(psEnding, 100, "");
    return;
  }
  std::vector<int> matches;
  try {
    // What --matches may hold depends on the device, which is resolved only here, so the text
    // cannot be checked while the options are parsed. Rethrown as EUsageError, a bad list ends
    // with ExitUsage instead of ExitFailure.
    matches = ParseMatches(arguments.Matches, device);
  } catch (const EInvalidArgument& e) {
    throw EUsageError(std::string("--matches: ") + e.what());
  }
  CheckCommandFiles({{deviceFile, "the device file"}, {arguments.Output, "the device profile", true}});
  WriteDeviceFile(arguments.Output, CalibratedDevice(device, matches));
}

}  // namespace

TCommand AddCalibrateCommand(CLI::App& app) {
  // The options bind to these fields and both lambdas below run after this function has returned,
  // so each lambda keeps a share of the ownership.
  auto arguments = std::make_shared<TCalibrateArguments>();
  CLI::App* command = app.add_subcommand(
      "calibrate",
      "Measure the light of the device's greys by eye. Without --matches: write OUT, a wallpack of one frame per "
      "grey between black and white, the grey all around fine black-and-white patterns numbered 1 to " +
          std::to_string(CalibrationPatterns) + " (pattern k lights k of every " + std::to_string(CalibrationSteps) +
          " pixels). Show it on the device and, from arm's length, find the pattern that melts into the grey. With "
          "--matches: write OUT, a device profile (JSON) with the light those patterns measured");
  CLI::Option* out =
      command
          ->add_option("OUT", arguments->Output,
                       "The calibration pack (.gif) to write, or with --matches the device profile (.json)")
          ->type_name("FILE");
  // Both spellings fill the same string; excludes makes giving both an error, so neither silently
  // replaces the other.
  command->add_option("-o,--output", arguments->Output, "The same as OUT")->type_name("FILE")->excludes(out);
  command
      ->add_option("--device", arguments->Device,
                   "Calibrate a device preset (korvana devices) or the device a device file describes (its greys "
                   "and size; the profile written keeps its name, size and viewing); by default the design's device")
      ->type_name("NAME|FILE");
  command
      ->add_option("--matches", arguments->Matches,
                   "The pattern each grey between black and white matches, darkest grey first, separated by commas "
                   "(\"5,9\"); each a lighter pattern than the one before")
      ->type_name("A,B,...");
  AddQuietFlag(*command, arguments->Quiet);
  command->footer(
      "Examples: korvana calibrate calibration.gif\n"
      "          korvana calibrate --matches 4,9 -o device.json");
  // Neither spelling can be marked required, since either is enough. The string they share is
  // tested instead, which also refuses an empty name.
  command->callback([arguments] {
    if (arguments->Output.empty()) throw CLI::RequiredError("OUT");
  });
  return TCommand{command, [arguments](const TCommandContext& context) { RunCalibrate(*arguments, context); }};
}
