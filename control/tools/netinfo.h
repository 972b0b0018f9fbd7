// "Network info" (TInfoForm): this machine's host name with its IPv4
// addresses, and its Ethernet adapters with their MAC addresses, one of
// which can be copied to the clipboard.
#pragma once

#include "platform/base/winerror.h"
#include "support/net/macaddress.h"

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QPushButton;

struct cNETINFO {
    std::string HostName;
    std::vector<std::string> Addresses;
    std::vector<cMACNIX> Adapters;
    // What the operator is told, in order (a host name failure, the
    // adapter list's error).
    std::vector<std::string> Messages;
};

// The pages' contents from the host name query (its result and name), the
// addresses it resolves to and the adapter list.
cNETINFO MakeNetInfo(platform::DWORD host_result, const std::string& host,
                     const std::vector<std::string>& addresses, const cMACADDRESS& adapters);
// The same, read from this machine.
cNETINFO ReadNetInfo();

class TInfoForm : public QDialog {
public:
    explicit TInfoForm(QWidget* parent = nullptr);

    // Fills both pages from info and makes the first page the active one;
    // its messages are shown.
    void Fill(const cNETINFO& info);
    // "Copy MAC address" (and a double click on a row).
    void ToolButton1Click();

    QTabWidget* PageControl1;
    QLabel* HostNameTxt;
    QListWidget* ListBox1;
    QToolButton* ToolButton1;
    QTreeWidget* ListView1;
    QPushButton* BitBtnOk;

protected:
    void showEvent(QShowEvent* event) override;
};
