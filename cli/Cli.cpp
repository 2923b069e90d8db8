/*
 * Implements karto-cli. RunCli registers the filter catalogue, answers version and help itself,
 * and hands the remaining arguments to one handler per command. Each handler splits its arguments
 * with Parse and checks every option before reading any file; the first problem found is reported
 * with a pointer to the help text and exit code 2. Pictures are then read through LoadPicture,
 * which checks the memory the work needs before decoding. The work runs next, and its output is
 * written, with exit code 1 for any failure on the way. Running out of memory inside a command
 * becomes a message and exit code 1.
 */
#include "cli/Cli.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <optional>

#include "imaging/AdjustmentChain.h"
#include "imaging/Catalogue.h"
#include "platform/FileWrite.h"
#include "platform/Filters.h"
#include "platform/Memory.h"
#include "platform/Renderer.h"
#include "platform/Shapes.h"
#include "svg/SVG.h"
#include "svg/SVGPresentation.h"
#include "trace/CentrelineTrace.h"
#include "trace/ImgTrace.h"
#include "workspace/TraceRoad.h"
#include "workspace/TraceShapes.h"
#include "workspace/SvgExport.h"

namespace karto {

namespace {

// These values are the exit codes the help text promises: 0 done, 1 the work failed, 2 the command
// line is wrong.
enum Exit { kOk = 0, kFailed = 1, kUsage = 2 };

const char* const kHelp = R"(Usage: karto-cli COMMAND [ARGUMENTS]

Karto's image work without a window.

Commands:
  filters
      Lists every registered filter by category, with each parameter's
      type, range and default.

  filter NAME INPUT -o OUTPUT [--set PARAM=VALUE ...] [--target PICTURE]
      Runs one filter on INPUT and writes OUTPUT (.png, .jpg or .bmp).
      --set      sets a parameter: a number for number parameters, "X,Y" for
                 points (fractions of the picture: 0.5,0.5 is its middle),
                 #RRGGBB or #AARRGGBB for colours. Repeatable.
      --target   the second picture of transitions and composites.

  adjust INPUT -o OUTPUT [--brightness B] [--contrast C] [--sharpen A]
                         [--pen-size P] [--sketch]
      Runs the window's adjustment chain: brightness and contrast, then
      sharpen, then the paper sketch. A stage runs when one of its options
      is given (brightness and contrast share one stage); the paper sketch
      runs with --sketch or --pen-size. Values not given keep the filter's
      default.

  trace INPUT -o OUTPUT.svg [--brightness B] [--contrast C] [--sharpen A]
                           [--pen-size P] [--sketch | --no-sketch] [--limit L]
                           [--engine centreline|follower] [--tolerance T]
                           [--min-length M] [--speck S] [--png PREVIEW.png]
      From picture to drawing: loads INPUT, runs the adjustment chain as
      adjust does, traces the result and writes an SVG drawing the size of
      the picture. The centre-line engine reads the ink as drawn: it runs
      the paper sketch only with --sketch or --pen-size. The stroke follower
      needs the sketch's pencil lines: it runs it unless --no-sketch is
      given (for clean line art); the pen size is the filter's default
      unless given. --png also renders the drawing to a PNG of the picture's
      size. Prints one summary line with what was found and the
      milliseconds per stage.
      The centre-line engine (the default) draws smooth centre lines, each
      with its width and colour, and fills for dots and wide areas: ink is
      what is darker than L (0 to 255, default 128); curves keep within T
      pixels of the centre line (default 0.8); strokes shorter than M
      pixels (default 3) and ink areas of fewer than S pixels (default 6)
      are dropped.
      The stroke follower (--engine follower) is the window's first engine:
      it walks the pixels whose red channel is at most L (default 127) into
      straight paths.

  render INPUT.svg -o OUTPUT.png [--width W] [--height H]
                                 [--background COLOR]
      Draws an SVG file (.svg or gzip-compressed .svgz) to a PNG through the
      same display shapes and renderer as the 2D view, anti-aliased. Without
      a size the picture has the drawing's own size (96 dpi); with --width
      or --height it is scaled to it, proportions kept; with both it is
      fitted into W x H, proportions kept (the output has the fitted size).
      The background is transparent unless given: a colour name such as
      white, or #RRGGBB or #AARRGGBB. Warnings about the file go to
      standard error.

  --help, help
      Shows this text.

  --version
      Shows the program's version.

A "--" ends the options: what follows is files, even names starting
with "-".

Exit codes: 0 done, 1 the work failed, 2 the command line is wrong.
Output files are written completely or not at all.
)";

// The switch covers all four value types; "?" is only reached for a value outside the enum.
const char* TypeName(TShaderValueType t) {
  switch (t) {
    case TShaderValueType::vtFloat: return "number";
    case TShaderValueType::vtPoint: return "point";
    case TShaderValueType::vtColor: return "colour";
    case TShaderValueType::vtBitmap: return "picture";
  }
  return "?";
}

// Six significant digits: 0.1 prints "0.1" and 1234567 prints "1.23457e+06".
QString Num(double v) { return QString::number(v, 'g', 6); }

// Always eight upper-case hex digits, zero-padded, so 0xFF0000FF prints as "#FF0000FF".
QString ColorText(TAlphaColor c) { return "#" + QString("%1").arg(c, 8, 16, QChar('0')).toUpper(); }

// The arguments of one command: positional ones and options with values.
struct Args {
  QStringList positional;
  QList<QPair<QString, QString>> options;  // name (with dashes), value
  QStringList flags;
};

// Splits args; options in valued are followed by a value. Returns an error
// sentence, or an empty string when the line is well-formed.
QString Parse(const QStringList& args, const QStringList& valued, const QStringList& flags, Args& out) {
  // Example: "-o out.png -- -in.png" gives option -o with value out.png and positional -in.png. A
  // second "--" after the first is kept as a positional argument.
  bool optionsEnded = false;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    // "--" ends the options: what follows is files, even "-name.png".
    if (a == "--" && !optionsEnded) {
      optionsEnded = true;
      continue;
    }
    // A lone "-" has size 1 and counts as positional.
    if (!optionsEnded && a.startsWith("-") && a.size() > 1) {
      if (valued.contains(a)) {
        // The next argument is taken as the value even when it starts with a dash, so "-o --set"
        // makes "--set" the output name.
        if (i + 1 >= args.size()) return QString("The option %1 needs a value.").arg(a);
        out.options.append({a, args[++i]});
      } else if (flags.contains(a)) {
        out.flags << a;
      } else {
        return QString("Unknown option %1.").arg(a);
      }
    } else {
      out.positional << a;
    }
  }
  return {};
}

// The last occurrence wins: "-o a.png -o b.png" yields b.png. An absent option yields nullopt.
std::optional<QString> Option(const Args& a, const QString& name) {
  std::optional<QString> v;
  for (const auto& [n, value] : a.options)
    if (n == name) v = value;
  return v;
}

// onPaper: transparent pixels become white paper (for adjusting and
// tracing, where they would otherwise count as black ink).
// work and bytesPerPixel: the road the picture goes; a picture too large
// for the machine's memory is refused before it is read.
bool LoadPicture(const QString& file, TBitmap& bmp, QTextStream& err, bool onPaper = false,
                 const char* work = "filter", double bytesPerPixel = kAdjustBytesPerPixel) {
  // Steps run in a fixed order: existence, a memory check from the header's size, decoding, the
  // warning, then flattening.
  if (!QFileInfo::exists(file)) {
    err << "The file " << file << " does not exist.\n";
    return false;
  }
  const QSize size = PictureFileSize(file);
  // When the header gives no size, the memory check is skipped and decoding decides.
  if (size.isValid()) {
    const std::string refusal = MemoryRefusal(size.width(), size.height(), bytesPerPixel, work, MachineMemoryBytes());
    if (!refusal.empty()) {
      err << QString::fromStdString(refusal) << "\n";
      return false;
    }
  }
  std::string warning;
  try {
    bmp.LoadFromFile(file, &warning);
  } catch (const EBitmapError& e) {
    err << "The file " << file << " is not a picture Karto can read: " << e.what() << "\n";
    return false;
  }
  // A warning is printed, but the picture still counts as loaded.
  if (!warning.empty()) err << "Warning: " << QString::fromStdString(warning) << "\n";
  if (onPaper) bmp.FlattenOnto(TAlphaColors::White);
  return true;
}

bool SavePicture(const TBitmap& bmp, const QString& file, QTextStream& err) {
  try {
    bmp.SaveToFile(file);
  } catch (const EBitmapError& e) {
    err << "Cannot write " << file << ": " << e.what() << "\n";
    return false;
  }
  return true;
}

// The check ignores case, so "OUT.JPEG" passes. A name without a suffix fails.
QString CheckOutputName(const QString& file) {
  const QString ext = QFileInfo(file).suffix().toLower();
  if (ext != "png" && ext != "jpg" && ext != "jpeg" && ext != "bmp")
    return QString("The output %1 needs the extension .png, .jpg or .bmp.").arg(file);
  return {};
}

// For each filter it writes one tab-separated line with category, name and description. An
// indented line follows for each parameter, giving its type and then a range and default for
// numbers, a default for points and colours, and nothing for pictures.
int ListFilters(QTextStream& out) {
  for (const std::string& cat : FilterManager::Categories()) {
    for (const std::string& name : FilterManager::FiltersOfCategory(cat)) {
      TFilterRec rec;
      // The result is not tested; the name comes from FilterManager's own list.
      FilterManager::FilterRecByName(name, rec);
      out << QString::fromStdString(cat) << "\t" << QString::fromStdString(name) << "\t"
          << QString::fromStdString(rec.Desc) << "\n";
      for (const TShaderValueRec& v : rec.Values) {
        out << "    " << QString::fromStdString(v.Name) << "  " << TypeName(v.ValueType);
        switch (v.ValueType) {
          case TShaderValueType::vtFloat:
            out << "  " << Num(v.Min) << " .. " << Num(v.Max) << "  default " << Num(v.Default);
            break;
          case TShaderValueType::vtPoint:
            out << "  default " << Num(v.DefaultPoint.X) << "," << Num(v.DefaultPoint.Y);
            break;
          case TShaderValueType::vtColor:
            out << "  default " << ColorText(v.DefaultColor);
            break;
          case TShaderValueType::vtBitmap:
            break;
        }
        if (!v.Desc.empty()) out << "  (" << QString::fromStdString(v.Desc) << ")";
        out << "\n";
      }
    }
  }
  return kOk;
}

// Trims first, refuses anything non-finite such as "inf", then narrows to float: " 2.5 " gives
// 2.5.
bool ParseFloat(const QString& s, float& v) {
  bool ok = false;
  const double d = s.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(d)) return false;
  v = float(d);
  return true;
}

// "#FF8000" gives 0xFFFF8000, fully opaque. "80FF8000" keeps its own alpha. A "0x" prefix is
// accepted. Any length other than 6 or 8 digits, such as "#FFF", is refused.
bool ParseColor(QString s, TAlphaColor& c) {
  s = s.trimmed();
  if (s.startsWith('#')) s = s.mid(1);
  else if (s.startsWith("0x", Qt::CaseInsensitive)) s = s.mid(2);
  bool ok = false;
  const uint v = s.toUInt(&ok, 16);
  if (!ok || (s.size() != 6 && s.size() != 8)) return false;
  c = s.size() == 6 ? (0xFF000000u | v) : v;
  return true;
}

// Sets one PARAM=VALUE on a filter; an error sentence, or empty on success.
QString SetParameter(TFilter& f, const QString& assignment) {
  const int eq = assignment.indexOf('=');
  // eq <= 0 refuses both a missing '=' and an empty name such as "=5".
  if (eq <= 0) return QString("--set needs PARAM=VALUE, not \"%1\".").arg(assignment);
  const std::string name = assignment.left(eq).trimmed().toStdString();
  const QString value = assignment.mid(eq + 1);
  const TFilterRec& rec = f.FilterRec();
  for (const TShaderValueRec& v : rec.Values) {
    // Names match without regard to case, so "amount=2" sets a parameter named Amount. The first
    // match decides the outcome.
    if (QString::fromStdString(v.Name).compare(QString::fromStdString(name), Qt::CaseInsensitive) != 0) continue;
    switch (v.ValueType) {
      case TShaderValueType::vtFloat: {
        float x;
        if (!ParseFloat(value, x)) return QString("%1 needs a number, not \"%2\".").arg(QString::fromStdString(v.Name), value);
        // Both ends of the range are allowed.
        if (x < v.Min || x > v.Max)
          return QString("%1 must lie between %2 and %3.").arg(QString::fromStdString(v.Name), Num(v.Min), Num(v.Max));
        f.SetFloat(v.Name, x);
        return {};
      }
      case TShaderValueType::vtPoint: {
        // A point needs exactly two comma-separated numbers; their size is not checked here.
        const QStringList xy = value.split(',');
        TPointF p;
        if (xy.size() != 2 || !ParseFloat(xy[0], p.X) || !ParseFloat(xy[1], p.Y))
          return QString("%1 needs a point X,Y, not \"%2\".").arg(QString::fromStdString(v.Name), value);
        f.SetPoint(v.Name, p);
        return {};
      }
      case TShaderValueType::vtColor: {
        TAlphaColor c;
        if (!ParseColor(value, c))
          return QString("%1 needs a colour #RRGGBB or #AARRGGBB, not \"%2\".").arg(QString::fromStdString(v.Name), value);
        f.SetColor(v.Name, c);
        return {};
      }
      case TShaderValueType::vtBitmap:
        return QString("%1 is a picture; give it with --target.").arg(QString::fromStdString(v.Name));
    }
  }
  return QString("The filter %1 has no parameter %2.")
      .arg(QString::fromStdString(rec.Name), QString::fromStdString(name));
}

// The output name, the filter name and every --set value are all checked before any picture is
// read, so a wrong command line never reaches the disk. --set assignments apply in order, and a
// later one to the same parameter overrides an earlier one.
int RunFilter(const QStringList& args, QTextStream& err) {
  Args a;
  QString problem = Parse(args, {"-o", "--set", "--target"}, {}, a);
  if (problem.isEmpty() && a.positional.size() != 2) problem = "filter needs a filter name and an input picture.";
  if (problem.isEmpty() && !Option(a, "-o")) problem = "filter needs an output file: -o OUTPUT.";
  if (problem.isEmpty()) problem = CheckOutputName(*Option(a, "-o"));
  if (!problem.isEmpty()) {
    err << problem << " See karto-cli --help.\n";
    return kUsage;
  }
  const QString name = a.positional[0];
  std::unique_ptr<TFilter> filter = FilterManager::CreateFilter(name.toStdString());
  // A filter or a parameter that does not exist is a wrong command line,
  // like an unknown option.
  if (!filter) {
    err << "There is no filter named " << name << "; karto-cli filters lists them.\n";
    return kUsage;
  }
  for (const auto& [opt, value] : a.options) {
    if (opt != "--set") continue;
    const QString e = SetParameter(*filter, value);
    if (!e.isEmpty()) {
      err << e << "\n";
      return kUsage;
    }
  }
  TBitmap input;
  // Read failures count as failed work (1), not as usage errors.
  if (!LoadPicture(a.positional[1], input, err)) return kFailed;
  if (const auto target = Option(a, "--target")) {
    TBitmap t;
    if (!LoadPicture(*target, t, err)) return kFailed;
    filter->SetTarget(t);
  }
  filter->SetInput(input);
  return SavePicture(filter->Output(), *Option(a, "-o"), err) ? kOk : kFailed;
}

// Reads --brightness, --contrast, --sharpen and --pen-size into o, each
// checked against its parameter's range in the filter's description.
QString ReadAdjustmentOptions(const Args& a, TAdjustmentOptions& o) {
  // It stops at the first problem. Each value is checked against the Min and Max of the named
  // parameter in the named filter's record; brightness and contrast both take their bounds from
  // the Contrast filter.
  QString problem;
  struct Bound {
    const char* option;
    const char* filter;
    const char* param;
    std::optional<float>* target;
  };
  const Bound bounds[] = {{"--brightness", "Contrast", "Brightness", &o.brightness},
                          {"--contrast", "Contrast", "Contrast", &o.contrast},
                          {"--sharpen", "Sharpen", "Amount", &o.sharpen},
                          {"--pen-size", "PaperSketch", "BrushSize", &o.penSize}};
  for (const Bound& b : bounds) {
    if (!problem.isEmpty()) break;
    const auto text = Option(a, b.option);
    if (!text) continue;
    float v;
    if (!ParseFloat(*text, v)) {
      problem = QString("%1 needs a number, not \"%2\".").arg(b.option, *text);
      break;
    }
    TFilterRec rec;
    // When the filter's record cannot be found, the value is stored without a range check.
    if (FilterManager::FilterRecByName(b.filter, rec))
      for (const TShaderValueRec& p : rec.Values)
        if (p.Name == b.param && (v < p.Min || v > p.Max))
          problem = QString("%1 must lie between %2 and %3.").arg(b.option, Num(p.Min), Num(p.Max));
    *b.target = v;
  }
  return problem;
}

int RunAdjust(const QStringList& args, QTextStream& err) {
  Args a;
  QString problem = Parse(args, {"-o", "--brightness", "--contrast", "--sharpen", "--pen-size"}, {"--sketch"}, a);
  if (problem.isEmpty() && a.positional.size() != 1) problem = "adjust needs exactly one input picture.";
  if (problem.isEmpty() && !Option(a, "-o")) problem = "adjust needs an output file: -o OUTPUT.";
  if (problem.isEmpty()) problem = CheckOutputName(*Option(a, "-o"));
  TAdjustmentOptions o;
  o.sketch = a.flags.contains("--sketch");
  if (problem.isEmpty()) problem = ReadAdjustmentOptions(a, o);
  if (!problem.isEmpty()) {
    err << problem << " See karto-cli --help.\n";
    return kUsage;
  }
  TBitmap input;
  // onPaper is true, so transparent pixels become white before adjusting. The memory check uses
  // the "adjust" work with the default bytes per pixel.
  if (!LoadPicture(a.positional[0], input, err, true, "adjust")) return kFailed;
  return SavePicture(ApplyAdjustmentOptions(input, o), *Option(a, "-o"), err) ? kOk : kFailed;
}

// Adds the preview of view (rendered at width x height on white) to files
// when one is asked for, and writes them all together: a command that fails
// leaves none of them. False with the reason on err.
bool WriteDrawingFiles(std::vector<TFileContent>& files, const TControl& view, int width, int height,
                       const std::optional<QString>& png, QTextStream& err) {
  // The preview is encoded into memory, so a failed encoding returns before any file, the SVG
  // included, is written.
  if (png) {
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    try {
      EncodePicture(RenderToImage(view, width, height), *png, bytes);
    } catch (const EBitmapError& e) {
      err << "Cannot write " << *png << ": " << e.what() << "\n";
      return false;
    }
    files.push_back({*png, bytes.data().toStdString()});
  }
  QString failedFile, reason;
  // Every file reaches the disk together or none does; failedFile and reason say which file
  // stopped the write and why.
  if (!WriteFilesAtomically(files, &failedFile, &reason)) {
    err << "Cannot write " << failedFile << ": " << reason << "\n";
    return false;
  }
  return true;
}

// Each check runs only while problem is still empty, so only the first problem found is reported.
int RunTrace(const QStringList& args, QTextStream& out, QTextStream& err) {
  Args a;
  QString problem = Parse(args,
                          {"-o", "--brightness", "--contrast", "--sharpen", "--pen-size", "--limit", "--png", "--engine",
                           "--tolerance", "--min-length", "--speck"},
                          {"--no-sketch", "--sketch"}, a);
  const QString engine = Option(a, "--engine").value_or("centreline");
  if (problem.isEmpty() && engine != "centreline" && engine != "follower")
    problem = QString("--engine is centreline or follower, not \"%1\".").arg(engine);
  if (problem.isEmpty() && a.positional.size() != 1) problem = "trace needs exactly one input picture.";
  if (problem.isEmpty() && !Option(a, "-o")) problem = "trace needs an output file: -o OUTPUT.svg.";
  if (problem.isEmpty() && QFileInfo(*Option(a, "-o")).suffix().toLower() != "svg")
    problem = QString("The output %1 needs the extension .svg.").arg(*Option(a, "-o"));
  if (problem.isEmpty() && Option(a, "--png") && QFileInfo(*Option(a, "--png")).suffix().toLower() != "png")
    problem = QString("The preview %1 needs the extension .png.").arg(*Option(a, "--png"));
  TAdjustmentOptions o;
  if (problem.isEmpty() && a.flags.contains("--sketch") && a.flags.contains("--no-sketch"))
    problem = "--sketch and --no-sketch exclude each other.";
  // The default sketch differs by engine. The follower sketches unless --no-sketch is given; the
  // centre-line engine sketches only with --sketch.
  o.sketch = engine == "follower" ? !a.flags.contains("--no-sketch") : a.flags.contains("--sketch");
  if (problem.isEmpty()) problem = ReadAdjustmentOptions(a, o);
  // --no-sketch together with --pen-size is refused, since a pen size only matters to the sketch.
  if (problem.isEmpty() && a.flags.contains("--no-sketch") && o.penSize)
    problem = "--pen-size and --no-sketch exclude each other.";
  TCentrelineParams centreline;
  // Without --limit, the follower uses 127 and the centre-line engine uses its parameters' own
  // Threshold.
  int limit = engine == "follower" ? 127 : centreline.Threshold;
  // It does nothing once a problem is recorded. The negated range test also refuses NaN, and both
  // bounds are allowed: "--tolerance 0.01" fails against the 0.05 minimum.
  const auto number = [&](const char* name, float min, float max, float& value) {
    if (!problem.isEmpty()) return;
    if (const auto v = Option(a, name)) {
      bool ok = false;
      const float f = v->toFloat(&ok);
      if (!ok || !(f >= min && f <= max))
        problem = QString("%1 needs a number from %2 to %3, not \"%4\".").arg(name).arg(double(min)).arg(double(max)).arg(*v);
      else value = f;
    }
  };
  number("--tolerance", 0.05f, 20, centreline.CurveTolerance);
  number("--min-length", 0, 10000, centreline.MinStrokeLength);
  // --speck is read as a float and then truncated, so "--speck 6.9" becomes 6.
  float speck = float(centreline.SpeckSize);
  number("--speck", 0, 1e6f, speck);
  centreline.SpeckSize = int(speck);
  // Centre-line options are refused for the follower even when their values are valid.
  if (problem.isEmpty() && engine == "follower" &&
      (Option(a, "--tolerance") || Option(a, "--min-length") || Option(a, "--speck")))
    problem = "--tolerance, --min-length and --speck belong to the centre-line engine.";
  if (problem.isEmpty()) {
    // toInt refuses fractions, so "--limit 12.5" is a usage error.
    if (const auto l = Option(a, "--limit")) {
      bool ok = false;
      limit = l->toInt(&ok);
      if (!ok || limit < 0 || limit > 255) problem = QString("--limit needs a whole number from 0 to 255, not \"%1\".").arg(*l);
    }
  }
  if (!problem.isEmpty()) {
    err << problem << " See karto-cli --help.\n";
    return kUsage;
  }

  QElapsedTimer clock;
  clock.start();
  TBitmap origin;
  // Tracing has its own memory cost per pixel, so this picture faces a stricter check than filter
  // or adjust use.
  if (!LoadPicture(a.positional[0], origin, err, true, "trace", kTraceBytesPerPixel)) return kFailed;
  // restart returns the time since the last start and begins again, so each stage is timed on its
  // own.
  const qint64 loadMs = clock.restart();
  // Without the sketch and without other options this is the picture itself.
  TBitmap traced = ApplyAdjustmentOptions(origin, o);
  const qint64 adjustMs = clock.restart();
  TTraceSettings settings;
  settings.Engine = engine == "centreline" ? TTraceEngine::Centreline : TTraceEngine::Follower;
  settings.Params = centreline;
  // Ink is darker than L for centre lines; the follower's pixels are dark
  // up to L.
  settings.Params.Threshold = settings.Engine == TTraceEngine::Follower ? limit + 1 : limit;
  // The command writes the drawing, not the trace shown over the picture.
  settings.Params.Claims = false;
  const std::unique_ptr<TTraceRun> run = TTraceRun::Trace(traced, origin, settings);
  if (!run->Traced()) {
    err << QString::fromStdString(run->Message()).replace('\n', ' ') << "\n";
    return kFailed;
  }
  // This restart drops the trace time; the summary takes the trace stages from the run's own
  // timings instead.
  clock.restart();

  // The drawing has the picture's size, so it lies over the picture.
  TPaintBox view;
  if (settings.Engine == TTraceEngine::Follower) ClearPanel(view);
  run->DrawShapes(view);
  // The view takes the picture's size, so the SVG and the preview both come out at that size.
  view.SetSize(float(origin.Width()), float(origin.Height()));
  // The drawing and its preview are written together: a command that fails
  // leaves neither.
  std::vector<TFileContent> files{{*Option(a, "-o"), ExportSvg(view)}};
  const qint64 exportMs = clock.restart();
  if (!WriteDrawingFiles(files, view, origin.Width(), origin.Height(), Option(a, "--png"), err)) return kFailed;
  const qint64 renderMs = clock.restart();
  out << "dark pixels " << run->DarkPixels();
  // Only the centre-line engine yields a drawing, so the summary's fields follow the engine used.
  if (const TCentrelineDrawing* d = run->Drawing()) {
    // Stage times round to whole milliseconds: 12.6 prints as "13".
    const auto ms = [](double v) { return QString::number(v, 'f', 0); };
    out << ", strokes " << d->Strokes.size() << ", fills " << d->Fills.size() << ", points " << run->Points()
        << "; ms: load " << loadMs << ", adjust " << adjustMs << ", ink " << ms(d->MsInk) << ", distance "
        << ms(d->MsDistance) << ", skeleton " << ms(d->MsSkeleton) << ", graph " << ms(d->MsGraph) << ", curves "
        << ms(d->MsFit);
  } else {
    out << ", paths " << run->Paths() << ", points " << run->Points() << "; ms: load " << loadMs << ", adjust "
        << adjustMs << ", build " << run->MsBuild << ", trace " << run->MsTrace;
  }
  out << ", export " << exportMs;
  // The preview time appears only when a preview was asked for.
  if (Option(a, "--png")) out << ", preview " << renderMs;
  out << "\n";
  return kOk;
}

int RunRender(const QStringList& args, QTextStream& err) {
  Args a;
  QString problem = Parse(args, {"-o", "--width", "--height", "--background"}, {}, a);
  if (problem.isEmpty() && a.positional.size() != 1) problem = "render needs exactly one input drawing.";
  if (problem.isEmpty() && !Option(a, "-o")) problem = "render needs an output file: -o OUTPUT.png.";
  if (problem.isEmpty() && QFileInfo(*Option(a, "-o")).suffix().toLower() != "png")
    problem = QString("The output %1 needs the extension .png.").arg(*Option(a, "-o"));
  // A size of 0 means not given, and RenderSvgFile receives it that way; a given size must lie
  // from 1 to 32768.
  int size[2] = {0, 0};
  const char* const sizeNames[2] = {"--width", "--height"};
  for (int i = 0; i < 2 && problem.isEmpty(); ++i) {
    if (const auto v = Option(a, sizeNames[i])) {
      bool ok = false;
      size[i] = v->toInt(&ok);
      if (!ok || size[i] < 1 || size[i] > 32768)
        problem = QString("%1 needs a whole number of pixels from 1 to 32768, not \"%2\".").arg(sizeNames[i], *v);
    }
  }
  // Zero has alpha zero: the transparent background the help describes.
  TAlphaColor background = 0;
  if (problem.isEmpty()) {
    if (const auto b = Option(a, "--background")) {
      // Hex forms are tried first, then colour names, so "white" fails ParseColor and is found by
      // TryParseColor.
      if (!ParseColor(*b, background) && !TryParseColor(b->trimmed().toStdString(), background))
        problem = QString("--background needs a colour (white, #RRGGBB or #AARRGGBB), not \"%1\".").arg(*b);
    }
  }
  if (!problem.isEmpty()) {
    err << problem << " See karto-cli --help.\n";
    return kUsage;
  }
  const QString input = a.positional[0];
  if (!QFileInfo::exists(input)) {
    err << "The file " << input << " does not exist.\n";
    return kFailed;
  }
  const TSvgPicture picture = RenderSvgFile(input.toStdString(), size[0], size[1], background);
  // Warnings are printed even when the drawing then fails.
  for (const std::string& w : picture.Warnings) err << input << ": " << QString::fromStdString(w) << "\n";
  if (!picture.Ok) {
    err << "Cannot draw " << input << ": " << QString::fromStdString(picture.Error) << "\n";
    return kFailed;
  }
  try {
    WritePictureFile(picture.Image, *Option(a, "-o"));
  } catch (const EBitmapError& e) {
    err << "Cannot write " << *Option(a, "-o") << ": " << e.what() << "\n";
    return kFailed;
  }
  return kOk;
}

}  // namespace

// The catalogue is registered first so that filter names resolve. Version and help are answered
// before the command is looked at.
int RunCli(const QStringList& args, QTextStream& out, QTextStream& err) {
  RegisterCatalogue();
  if (args.isEmpty()) {
    err << "karto-cli needs a command. See karto-cli --help.\n";
    return kUsage;
  }
  const QString cmd = args[0];
  const QStringList rest = args.mid(1);
  if (cmd == "--version") {
    out << "karto-cli " << KARTO_VERSION << "\n";
    return kOk;
  }
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    out << kHelp;
    return kOk;
  }
  // Any "--help" among the arguments, even after "--", prints the help instead of running the
  // command.
  if (rest.contains("--help")) {
    out << kHelp;
    return kOk;
  }
  // Listing filters reads no pictures, so it runs outside the memory guard below.
  if (cmd == "filters") {
    if (!rest.isEmpty()) {
      err << "filters takes no arguments. See karto-cli --help.\n";
      return kUsage;
    }
    return ListFilters(out);
  }
  // Memory running out on the way is a failure with a sentence, not an
  // abort; outputs are written whole at the end, so nothing is left.
  try {
    if (cmd == "filter") return RunFilter(rest, err);
    if (cmd == "adjust") return RunAdjust(rest, err);
    if (cmd == "trace") return RunTrace(rest, out, err);
    if (cmd == "render") return RunRender(rest, err);
  } catch (const std::bad_alloc&) {
    err << "There is not enough memory for this picture; nothing was written.\n";
    return kFailed;
  }
  // Reached only when no handler matched the command, since every handler returns.
  err << "Unknown command " << cmd << ". See karto-cli --help.\n";
  return kUsage;
}

}  // namespace karto
