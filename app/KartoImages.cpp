// Image files and the image slots: loading, the slot bookkeeping, copies
// between slots and destination, drag and drop, and saving the destination.

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include "app/DisplayHost.h"
#include "app/FloatTrackBar.h"
#include "app/KartoWindow.h"
#include "app/Utils.h"
#include "platform/Memory.h"

namespace karto {

namespace {

// Each filter is pairs of description and pattern separated by '|'. Both open menus and the save
// menu pass filter index 3 with them.
const QString kPixelFilter =
    "Bitmap files (*.bmp)|*.bmp|jpg files (*.jpg)|*.jpg|png files (*.png)|*.png|All Files (*.*)|*.*";
const QString kTransitionFilter =
    "Bitmap File (*.bmp)|*.bmp|jpg File (*.jpg)|*.jpg|png File (*.png)|*.png|All Files (*.*)|*.*";
// Extensions are stored as UpperExtension returns them, with the dot and in upper case, so the
// case of a file's name does not matter. OpenFile also accepts .JPEG, while the dialogs and drops
// use only these three.
const QStringList kPictureExtensions = {".BMP", ".JPG", ".PNG"};

// The extension with its dot, upper-cased ("" when there is none).
QString UpperExtension(const QString& fileName) {
  // For "map.Png" the result is ".PNG"; for "README" it is empty, which no list here contains.
  const QString suffix = QFileInfo(fileName).suffix();
  return suffix.isEmpty() ? QString() : "." + suffix.toUpper();
}

}  // namespace

const char* const TfrmKarto::kSlotDragMime = "application/x-karto-slot-image";

// Returns an empty string when the dialog is cancelled or the chosen extension is not in accepted,
// so callers test only isEmpty. The check comes after the dialog because its last filter admits
// any file.
QString TfrmKarto::RunOpenDialog(const QString& filter, int filterIndex, const QStringList& accepted) {
  TFileDialogRequest request;
  request.Filter = filter;
  request.FilterIndex = filterIndex;
  request.InitialDir = m_sRunDir;
  if (!m_dialogs->OpenDialog(request)) return {};
  if (!accepted.contains(UpperExtension(request.FileName))) return {};
  return request.FileName;
}

QString TfrmKarto::RunSaveDialog(const QString& filter, int filterIndex) {
  TFileDialogRequest request;
  request.Filter = filter;
  request.FilterIndex = filterIndex;
  request.InitialDir = m_sRunDir;
  return m_dialogs->SaveDialog(request) ? request.FileName : QString();
}

// Routes by kind: SVG files go to the drawing loader and pictures to the pixel loader in vectorize
// mode. Anything else sets a status message and returns false.
bool TfrmKarto::OpenFile(const QString& fileName) {
  if (!QFileInfo::exists(fileName)) {
    lbStatus->setText(QString("The file %1 does not exist.").arg(fileName));
    return false;
  }
  if (IsSvgFile(fileName)) return LoadSvgDrawing(fileName);
  if (kPictureExtensions.contains(UpperExtension(fileName)) ||
      UpperExtension(fileName) == ".JPEG") {
    SetWorkingMode(WorkMode::VECTORIZE_MODE);
    LoadPixelImage(fileName);
    // LoadPixelImage returns nothing, so success is read from slot 0, which a good read fills and
    // a failed read leaves cleared.
    return !m_oImages[0]->Bitmap.IsEmpty();
  }
  lbStatus->setText(QString("Karto does not open %1: pictures (.png, .jpg, .bmp) and drawings (.svg, .svgz) only.")
                        .arg(QFileInfo(fileName).fileName()));
  return false;
}

// Same load as the vectorize menu item, but in imaging mode.
void TfrmKarto::MenuItemLoadImageForProcessingClick() {
  const QString file = RunOpenDialog(kPixelFilter, 3, kPictureExtensions);
  if (file.isEmpty()) return;
  SetWorkingMode(WorkMode::IMAGING_MODE);
  LoadPixelImage(file);
}

void TfrmKarto::MenuItemLoadImageForVectorizeClick() {
  const QString file = RunOpenDialog(kPixelFilter, 3, kPictureExtensions);
  if (file.isEmpty()) return;
  SetWorkingMode(WorkMode::VECTORIZE_MODE);
  LoadPixelImage(file);
}

void TfrmKarto::MenuItemLoadTransitionImageClick() {
  // Transition pictures go into slot 3, and only while imaging mode shows the image view.
  if (m_enWorkingMode != WorkMode::IMAGING_MODE || !ImageViewVisible()) return;
  const QString file = RunOpenDialog(kTransitionFilter, 3, kPictureExtensions);
  if (file.isEmpty()) return;
  TImage* slot = m_oImages[3];
  // The slot is whitened before reading, so a picture that fails to read leaves it blank rather
  // than holding the previous one.
  slot->DeleteChildren();
  slot->Bitmap.Clear(TAlphaColors::White);
  TBitmap loaded;
  try {
    loaded.LoadFromFile(file);
  } catch (const EBitmapError&) {
    lbStatus->setText(QString("Cannot read the picture %1.").arg(QFileInfo(file).fileName()));
    slot->Repaint();
    return;
  }
  slot->Bitmap = loaded;
  slot->Repaint();
}

void TfrmKarto::LoadPixelImage(const QString& fileName) {
  // A picture too large to trace on this machine is turned away before
  // anything changes.
  const QSize size = PictureFileSize(fileName);
  // When the header gives no size, the check is skipped and decoding decides.
  if (size.isValid()) {
    const std::string refusal =
        MemoryRefusal(size.width(), size.height(), kTraceBytesPerPixel, "trace", MachineMemoryBytes());
    if (!refusal.empty()) {
      m_dialogs->MessageDlg(QString::fromStdString(refusal), TMsgDlgType::mtError, mbOK);
      return;
    }
  }
  // Clearing waits until the memory check passes, so a refused picture leaves the current slots
  // untouched.
  ClearImages();
  TBitmap loaded;
  std::string warning;
  try {
    loaded.LoadFromFile(fileName, &warning);
  } catch (const EBitmapError&) {
    // The slots stay cleared; the user learns why nothing appeared.
    lbStatus->setText(QString("Cannot read the picture %1.").arg(QFileInfo(fileName).fileName()));
    return;
  }
  // Adjusting and tracing see ink and paper: what is transparent is paper.
  loaded.FlattenOnto(TAlphaColors::White);
  m_oImages[0]->Bitmap = loaded;
  m_oImages[0]->Repaint();
  DropTargetOriginImage->setText("");
  m_xMaxImg = loaded.Width();
  m_yMaxImg = loaded.Height();
  ResetAdjustmentControls(true);
  // Both scales go back to 1, and their change handlers rerun once the destination has the
  // picture's size.
  ScaleTrackX->SetValue(1);
  ScaleTrackY->SetValue(1);
  // Slot 0, the origin, becomes active and is copied into the destination.
  m_iActImage = 0;
  ShowActiveImage(true);
  m_oImageDest->SetSize(float(m_xMaxImg), float(m_yMaxImg));
  ScaleTrackXChange();
  ScaleTrackYChange();
  // A picture that loaded but not whole says so; a whole one clears what
  // the status line said of the last.
  lbStatus->setText(QString::fromStdString(warning));
  RememberFile(fileName);
}

void TfrmKarto::ClearImages() {
  // The drop hint shows while the origin is empty and gives way to the
  // picture once one is loaded.
  DropTargetOriginImage->setText("Drop Picture File");
  // The destination loses its children but keeps its bitmap; every slot is repainted white.
  m_oImageDest->DeleteChildren();
  for (TImage* img : m_oImages) {
    img->DeleteChildren();
    img->Bitmap.Clear(TAlphaColors::White);
    img->Repaint();
  }
}

// When m_iActImage is negative, only the destination's children are removed. Otherwise every
// slot's buttons are dimmed and the active slot's lit. Pass copy as false when the destination
// already equals the slot.
void TfrmKarto::ShowActiveImage(bool copy) {
  m_oImageDest->DeleteChildren();
  if (m_iActImage < 0) return;
  DimImageButtons();
  if (copy) {
    m_oImageDest->Bitmap.Assign(m_oImages[size_t(m_iActImage)]->Bitmap);
    m_oImageDest->Repaint();
  }
  for (QPushButton* b : m_oImgBtns[size_t(m_iActImage)])
    if (b) SetWidgetOpacity(b, 1);
}

// --- slot commands ---------------------------------------------------------------

void TfrmKarto::btnCopyOriginImageToDestClick() {
  if (m_iActImage < 0) return;
  m_iActImage = 0;
  ShowActiveImage(true);
  // Unlike a double click on the origin, this also resets the adjustment controls.
  ResetAdjustmentControls(true);
}

void TfrmKarto::ImageOriginDblClick() {
  if (m_iActImage < 0) return;
  m_iActImage = 0;
  ShowActiveImage(true);
}

void TfrmKarto::btnCopySavedImageToDestClick(int n) {
  if (m_iActImage < 0) return;
  m_iActImage = n;
  ShowActiveImage(true);
}

void TfrmKarto::SavedImageDblClick(int n) { btnCopySavedImageToDestClick(n); }

// There is no guard here: storing into slot n makes it active, and nothing is copied back because
// slot n now equals the destination.
void TfrmKarto::btnCopyDestToSavedImageClick(int n) {
  m_iActImage = n;
  m_oImages[size_t(n)]->Bitmap.Assign(m_oImageDest->Bitmap);
  m_oImages[size_t(n)]->Repaint();
  ShowActiveImage(false);
}

void TfrmKarto::SavedImageDragDrop(int n) { btnCopyDestToSavedImageClick(n); }

// --- files dropped on the origin image ----------------------------------------------

bool TfrmKarto::IsPictureFile(const QMimeData* data) {
  // Only the first URL counts, and only when it names a local file with a picture extension.
  if (!data || !data->hasUrls() || data->urls().isEmpty()) return false;
  const QUrl first = data->urls().first();
  if (!first.isLocalFile()) return false;
  return kPictureExtensions.contains(UpperExtension(first.toLocalFile()));
}

bool TfrmKarto::DropTargetOriginImageDragOver(const QMimeData* data) { return IsPictureFile(data); }

void TfrmKarto::DropTargetOriginImageDropped(const QMimeData* data) {
  if (!IsPictureFile(data)) return;
  LoadPixelImage(data->urls().first().toLocalFile());
}

// --- saving the destination ---------------------------------------------------------

void TfrmKarto::MenuItemSaveImageClick() {
  // With the 2D view shown, only vectorize and SVG modes save, and they save the drawing.
  // Otherwise only imaging mode saves, and it saves the destination bitmap.
  if (View2DVisible()) {
    if (m_enWorkingMode == WorkMode::VECTORIZE_MODE || m_enWorkingMode == WorkMode::SVG_MODE) Save2DView();
    return;
  }
  if (m_enWorkingMode != WorkMode::IMAGING_MODE) return;
  const QString fileName = RunSaveDialog(kTransitionFilter, 3);
  // A cancelled dialog or a name without a picture extension saves nothing and shows no message.
  if (fileName.isEmpty() || !kPictureExtensions.contains(UpperExtension(fileName))) return;
  try {
    m_oImageDest->Bitmap.SaveToFile(fileName);
  } catch (const EBitmapError& e) {
    m_dialogs->MessageDlg(QString("The image could not be saved.\n%1").arg(QString::fromStdString(e.what())),
                          TMsgDlgType::mtError, mbOKCancel);
  }
}

}  // namespace karto
