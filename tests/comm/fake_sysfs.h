// Builds a small sysfs tree in a temporary folder: on-board UARTs, USB serial converters and the
// links between them, shaped like the kernel's.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "temp_dir.h"

namespace qv::test {

class FakeSysfs {
 public:
  explicit FakeSysfs(const TempDir& dir) : root_(dir.path() / "sys") {
    std::filesystem::create_directories(root_ / "bus");
  }
  std::string root() const { return root_.string(); }

  // An 8250 UART slot; type "0" means no hardware behind it.
  void addUart(const std::string& tty, const std::string& type) {
    const auto dev = root_ / "devices/platform/serial8250" / tty;
    write(dev / "uevent", "");
    link(root_ / "class/tty" / tty / "device", dev);
    if (!type.empty()) write(root_ / "class/tty" / tty / "type", type + "\n");
  }
  // A virtual tty: no device behind it.
  void addVirtual(const std::string& tty) {
    std::filesystem::create_directories(root_ / "class/tty" / tty);
  }
  // A USB serial port tty of a converter on USB port usbPort, bound to driver.
  void addUsbTty(const std::string& tty, const std::string& driver, const std::string& usbPort,
                 const std::string& serial, const std::string& product, int iface = 0,
                 int interfaces = 1) {
    const auto usb = root_ / "devices/pci0000:00/usb1" / usbPort;
    write(usb / "idVendor", "0403\n");
    if (!serial.empty()) write(usb / "serial", serial + "\n");
    write(usb / "product", product + "\n");
    write(usb / "bNumInterfaces", " " + std::to_string(interfaces) + "\n");
    const auto ifaceDir = usb / (usbPort + ":1." + std::to_string(iface));
    write(ifaceDir / "bInterfaceNumber", "0" + std::to_string(iface) + "\n");
    const auto port = ifaceDir / tty;
    write(port / "uevent", "");
    std::filesystem::create_directories(root_ / "bus/usb-serial/drivers" / driver);
    link(port / "driver", root_ / "bus/usb-serial/drivers" / driver);
    link(root_ / "bus/usb-serial/devices" / tty, port);
    link(root_ / "class/tty" / tty / "device", port);
  }

 private:
  static void write(const std::filesystem::path& file, const std::string& content) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << content;
  }
  static void link(const std::filesystem::path& at, const std::filesystem::path& target) {
    std::filesystem::create_directories(at.parent_path());
    std::filesystem::create_directory_symlink(target, at);
  }
  std::filesystem::path root_;
};

}  // namespace qv::test
