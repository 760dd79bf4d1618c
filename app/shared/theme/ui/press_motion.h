#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace kobu {

class KobuScaleEffect;

enum class KobuPressKind { WindowsButtonMotion, AllPlatform, Settings, Orders };

struct KobuPressValues {
    double pressedScale = 1;
    std::optional<double> hoverScale; // none: hovering is ignored
    int durationMs = 0;
    bool clickCursor = false;
    bool nearestPixel = false; // resample without smoothing
};

// What a member does on this layout; none when it does not react at all.
std::optional<KobuPressValues> kobuPressValues(KobuPressKind kind, bool desktop);

// Press-and-hover feedback around a control that keeps its own tap handling.
// It only listens to the pointer events of the control and its children and
// scales the drawn control about its centre (a widget cannot be scaled, so
// the picture is).
class KobuPressMotion : public QWidget {
    Q_OBJECT
public:
    KobuPressMotion(KobuPressKind kind, QWidget* child, bool enabled = true, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    bool feedbackEnabled() const { return m_enabled; }
    void setFeedbackEnabled(bool enabled);

    bool isPressed() const { return m_pressed; }
    bool isHovered() const { return m_hovered; }
    double targetScale() const { return m_targetScale; }
    double currentScale() const;
    int currentDurationMs() const { return m_durationMs; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void watch(QObject* object);
    void setFlags(bool hovered, bool pressed);
    void clearAtOnce();
    void animateTo(double scale, int durationMs);
    std::optional<KobuPressValues> values() const;
    void updateCursor();

    KobuPressKind m_kind;
    QPointer<QWidget> m_child;
    bool m_enabled = true;
    bool m_hovered = false;
    bool m_pressed = false;
    double m_targetScale = 1;
    int m_durationMs = 0;
    KobuScaleEffect* m_effect = nullptr;
    QVariantAnimation* m_animation = nullptr;
};

// Desktop-only feedback (login, settings, printer, QR and charge controls).
class KobuWindowsButtonMotion : public KobuPressMotion {
    Q_OBJECT
public:
    explicit KobuWindowsButtonMotion(QWidget* child, bool enabled = true, QWidget* parent = nullptr)
        : KobuPressMotion(KobuPressKind::WindowsButtonMotion, child, enabled, parent) { }
};

// The same feedback on every layout, always reacting.
class KobuAllPlatformPressMotion : public KobuPressMotion {
    Q_OBJECT
public:
    explicit KobuAllPlatformPressMotion(QWidget* child, QWidget* parent = nullptr)
        : KobuPressMotion(KobuPressKind::AllPlatform, child, true, parent) { }
};

// Settings tools, the shell, stock room, reports, workforce.
class SettingsPressable : public KobuPressMotion {
    Q_OBJECT
public:
    explicit SettingsPressable(QWidget* child, bool enabled = true, QWidget* parent = nullptr)
        : KobuPressMotion(KobuPressKind::Settings, child, enabled, parent) { }
};

// Orders, menu, POS and analytics screens.
class OrdersPressable : public KobuPressMotion {
    Q_OBJECT
public:
    explicit OrdersPressable(QWidget* child, bool enabled = true, QWidget* parent = nullptr)
        : KobuPressMotion(KobuPressKind::Orders, child, enabled, parent) { }
};

} // namespace kobu
