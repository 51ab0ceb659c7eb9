#pragma once

#include <QString>

class QWidget;

namespace corvane {

// A small skin engine: the skin file is a Qt style sheet that is loaded,
// given its options and applied to the window.
class SkinEngine {
public:
    virtual ~SkinEngine() = default;
    // Loads the skin file; throws PlatformError when it cannot be read.
    virtual void loadSkin(const QString& path, const QString& ini);
    // Option bits.
    virtual int options() const { return m_options; }
    virtual void setOptions(int options) { m_options = options; }
    // Whether the sheet also styles dialogs, and every child control.
    virtual void setApplyToDialogs(bool on) { m_applyToDialogs = on; }
    virtual void setApplyToChildren(bool on) { m_applyToChildren = on; }
    // Applies the loaded sheet to the window.
    virtual void applyWindow(QWidget* window);

    const QString& styleSheet() const { return m_sheet; }
    bool applyToDialogs() const { return m_applyToDialogs; }
    bool applyToChildren() const { return m_applyToChildren; }

private:
    QString m_sheet;
    int m_options = 0;
    bool m_applyToDialogs = false;
    bool m_applyToChildren = false;
};

} // namespace corvane
