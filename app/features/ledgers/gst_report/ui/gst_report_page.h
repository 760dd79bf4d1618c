#pragma once

#include "app/features/ledgers/gst_report/gst_report.h"

#include <QDialog>
#include <QHash>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QVariantAnimation;

namespace kobu {

class SettingsPageTable;
class SettingsFrame;
class SettingsTavinGstReportWork;

// A small turning ring drawn in place of a button's icon while the work it
// started runs; the button's own icon comes back when it stops.
class ButtonProgressRing : public QObject {
    Q_OBJECT
public:
    ButtonProgressRing(QPushButton* button, const QString& svg);
    void setTurning(bool turning);
    bool isTurning() const;

private:
    void drawRing(double angle);

    QPushButton* m_button;
    QString m_svg;
    QVariantAnimation* m_turn;
};

// The GST-ready report page: the two days and the three generate buttons.
class TavinGstReportPage : public QWidget {
    Q_OBJECT
public:
    TavinGstReportPage(SettingsFrame& state, QWidget* parent = nullptr);

private:
    void refresh();

    SettingsTavinGstReportWork& m_work;
    QPushButton* m_from;
    QPushButton* m_to;
    QList<QPushButton*> m_generate;
    QList<ButtonProgressRing*> m_rings;
};

// One field per SAC/HSN code; Confirm stays open until every rate is 0..100.
class TavinGstRateReviewDialog : public QDialog {
    Q_OBJECT
public:
    using Answer = TavinGstConfirmedRates;
    TavinGstRateReviewDialog(const TavinGstCalculatorData& data, QWidget* parent = nullptr);
    TavinGstConfirmedRates answer() const { return m_rates; }
    QLineEdit* field(const QString& key) const { return m_fields.value(key); }
    QLabel* errorLabel() const { return m_error; }

    void accept() override;

private:
    QList<TavinGstRateCandidate> m_candidates;
    QHash<QString, QLineEdit*> m_fields;
    QLabel* m_error;
    TavinGstConfirmedRates m_rates;
};

void registerGstReportWidgets(SettingsPageTable& table);

} // namespace kobu
