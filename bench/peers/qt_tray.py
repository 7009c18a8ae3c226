"""A minimal Qt 5 tray program: N icons; a left click on one opens a small
stay-on-top dialog with a line of text and a button, as the program does.

    /usr/bin/python3 qt_tray.py N"""
import sys

from PyQt5.QtCore import Qt
from PyQt5.QtGui import QColor, QIcon, QPixmap
from PyQt5.QtWidgets import QApplication, QDialog, QLabel, QPushButton, QSystemTrayIcon, QVBoxLayout

app = QApplication(sys.argv[:1])
app.setQuitOnLastWindowClosed(False)
n = int(sys.argv[1]) if len(sys.argv) > 1 else 1

dialog = QDialog(None, Qt.WindowStaysOnTopHint)
dialog.setWindowTitle("Peer dialog")
layout = QVBoxLayout(dialog)
layout.addWidget(QLabel("A line of text"))
ok = QPushButton("OK")
ok.clicked.connect(dialog.accept)
layout.addWidget(ok)
dialog.setFixedSize(224, 92)


def activated(reason):
    if reason == QSystemTrayIcon.Trigger and not dialog.isVisible():
        dialog.show()


icons = []
for i in range(n):
    pix = QPixmap(32, 32)
    pix.fill(QColor(200, 30 + 20 * i, 30))
    icon = QSystemTrayIcon(QIcon(pix))
    icon.setToolTip("peer %d" % i)
    icon.activated.connect(activated)
    icon.show()
    icons.append(icon)
sys.exit(app.exec_())
