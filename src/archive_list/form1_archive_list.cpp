// Placeholder handlers of the archive list; replaced by the archive-list work.
#include "app/form1.h"

void Form1::PushButton1_Click() {}
void Form1::PushButton4_Click() {}
void Form1::PushButton5_Click() {}
void Form1::ListView1_DblClick() {}
void Form1::ListView1_ItemClick(const QModelIndex&) {}
void Form1::ListView1_MouseDown(Qt::MouseButtons, Qt::KeyboardModifiers, const QPoint&) {}
void Form1::ListView1_MouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, const QPoint&) {}
void Form1::ListView1_MouseUp(Qt::MouseButtons, Qt::KeyboardModifiers, const QPoint&) {}
void Form1::ListView2_MouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, const QPoint&) {}
bool Form1::ListView1_OLEDragOver(const QMimeData*) { return false; }
void Form1::ListView1_OLEDragDrop(const QMimeData*) {}
