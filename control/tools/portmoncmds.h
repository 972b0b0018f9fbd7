// The Tools menu's "Port monitor" and "Barcode DLL" commands. The port
// monitor is the print capture (support/portmon/portmonitor.h): "Install"
// puts the backend in place and makes the capture queue for the first
// document definition, "Uninstall" moves the queues off it, "Expert mode"
// starts the port monitor installer program from the port monitor folder.
// The barcode kit needs no registration here: the barcode library draws
// with its own code.
#pragma once

#include <string>
#include <vector>

class cENVIRON;

// "Only the privileged Administrator can run this option!" when not
// elevated; otherwise the install's messages.
std::vector<std::string> PortMonitorInstall(const cENVIRON& env, const std::string& program_folder, bool elevated);
std::vector<std::string> PortMonitorUninstall(const std::string& program_folder, bool elevated);
// Starts the installer program (it runs on by itself); what to tell.
std::vector<std::string> PortMonitorExpert(const std::string& program_folder, bool elevated);
// What "Barcode DLL" > "Install" and "Uninstall" tell.
std::string BarcodeKitText();
