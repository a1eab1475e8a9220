#include "overlay_window.hpp"

#include "app_scheme.hpp"
#include "engine_module.hpp"
#include "web_engine.hpp"

#include <QBitmap>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWindow>
#include <QtMath>

namespace tastora::shell {
namespace {

// The page lays out a new text or size within a frame or two; a page that never does (not loaded)
// is given up on after about a second.
constexpr int kMeasureAttempts = 60;
constexpr int kMeasureRetryMs = 16;

// Runs in a world of its own, so the page's scripts neither see nor disturb it. The box is taken
// where the pill comes to rest: the fade-in shifts it by a transform, which is taken out again. The
// font state is read last: laying out a new text may start loading the font, and until it is there
// the text is set in a wider fallback.
const QString kMeasurePill = QStringLiteral(R"JS((() => {
  const pill = document.getElementById('hinweis');
  if (!pill) return null;
  const r = pill.getBoundingClientRect();
  const shift = new DOMMatrixReadOnly(getComputedStyle(pill).transform);
  const box = { text: pill.textContent, width: innerWidth, height: innerHeight,
                left: r.left - shift.m41, top: r.top - shift.m42, right: r.right - shift.m41, bottom: r.bottom - shift.m42 };
  box.fontsLoaded = document.fonts.status === 'loaded';
  return box;
})())JS");

// The payload of "hint" is a JSON string; Qt's JSON reader wants an array or object around it.
QString hintText(const QString& payloadJson) {
  const QJsonDocument wrapped = QJsonDocument::fromJson((QLatin1Char('[') + payloadJson + QLatin1Char(']')).toUtf8());
  return wrapped.array().at(0).toString();
}

}  // namespace

OverlayWindow::OverlayWindow(QWebEngineProfile* profile, QObject* bridge, const OverlayWindowSpec& spec) {
  attachAppPage(this, profile, bridge, Qt::transparent, BridgeAccess::EventsOnly, QString::fromStdString(spec.page));
  // A tool-tip window is one no window manager frames, moves or brings forward on its own (on X11
  // an override-redirect window), so it stays where it is placed and never takes the focus. Windows
  // would give a tool tip a rectangular drop shadow around the transparent corners.
  setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                 Qt::NoDropShadowWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowTitle(QString::fromStdString(spec.title));
  resize(spec.logicalWidth, spec.logicalHeight);
  reshape();
  connectByName(bridge, kBridgeEventSignal, this, "onEvent(QString,QString)");
  connect(page(), &QWebEnginePage::loadFinished, this, &OverlayWindow::reshape);
  setUrl(appUrl(QString::fromStdString(spec.page)));
}

void OverlayWindow::resizeEvent(QResizeEvent* event) {
  QWebEngineView::resizeEvent(event);
  reshape();
}

void OverlayWindow::showEvent(QShowEvent* event) {
  QWebEngineView::showEvent(event);
  // The native window (re-created when its flags change) exists only from the first show on.
  if (QWindow* native = windowHandle(); native && !native->property("tastoraWatched").toBool()) {
    native->setProperty("tastoraWatched", true);
    native->installEventFilter(this);
  }
}

bool OverlayWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Expose && windowHandle() == watched && windowHandle()->isExposed()) {
    // A view shown after a while in hiding (the first time too) sometimes stays empty until its
    // page changes, which for a hint is the fade-out 2.7 s later: the exposed window is not drawn
    // from the page's current frame. Drawing the view again once the window is on screen, and
    // once more a moment later, brings that frame up.
    repaintAll();
    QTimer::singleShot(100, this, &OverlayWindow::repaintAll);
  }
  return QWebEngineView::eventFilter(watched, event);
}

void OverlayWindow::repaintAll() {
  for (QWidget* child : findChildren<QWidget*>()) child->update();
  update();
}

void OverlayWindow::onEvent(const QString& name, const QString& payloadJson) {
  if (name != QLatin1String("hint")) return;
  text_ = hintText(payloadJson);
  reshape();
}

void OverlayWindow::reshape() {
  ++generation_;
  if (transparencyIsDrawn()) {
    if (!mask().isEmpty()) clearMask();
    return;
  }
  if (text_.isEmpty()) {
    // Until the first hint there is no pill to show: next to nothing rather than a black rectangle.
    setMask(QRegion(0, 0, 1, 1));
    return;
  }
  measure(generation_, kMeasureAttempts);
}

void OverlayWindow::measure(int generation, int attemptsLeft) {
  if (generation != generation_ || attemptsLeft <= 0) return;
  QPointer<OverlayWindow> self(this);
  page()->runJavaScript(
      kMeasurePill, QWebEngineScript::ApplicationWorld, [self, generation, attemptsLeft](const QVariant& result) {
        if (!self || generation != self->generation_) return;
        const QVariantMap pill = result.toMap();
        const bool current = !pill.isEmpty() && pill.value(QStringLiteral("fontsLoaded")).toBool() &&
                             pill.value(QStringLiteral("text")).toString() == self->text_ &&
                             pill.value(QStringLiteral("width")).toInt() == self->width() &&
                             pill.value(QStringLiteral("height")).toInt() == self->height();
        if (!current) {
          QTimer::singleShot(kMeasureRetryMs, self,
                             [self, generation, attemptsLeft] { self->measure(generation, attemptsLeft - 1); });
          return;
        }
        // Whole pixels outwards: a mask that cuts into the border looks worse than a faint fringe.
        const QRect rect(QPoint(qFloor(pill.value(QStringLiteral("left")).toDouble()),
                                qFloor(pill.value(QStringLiteral("top")).toDouble())),
                         QPoint(qCeil(pill.value(QStringLiteral("right")).toDouble()) - 1,
                                qCeil(pill.value(QStringLiteral("bottom")).toDouble()) - 1));
        QBitmap shape(self->size());
        shape.fill(Qt::color0);
        QPainter painter(&shape);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::color1);
        const qreal radius = rect.height() / 2.0;
        painter.drawRoundedRect(rect, radius, radius);
        painter.end();
        self->setMask(shape);
      });
}

}  // namespace tastora::shell
