// The "Network Map" page: draws the mesh map (coordinator, routers and end devices in their
// own shapes, parent links, neighbour links coloured by link quality) and picks nodes.
#pragma once

#include <QWidget>

#include "network/MeshMap.h"

class QPainter;

class CMeshMapWidget : public QWidget {
    Q_OBJECT

  public:
    explicit CMeshMapWidget(QWidget* parent = nullptr);

    void SetMap(SMeshMap map);
    const SMeshMap& Map() const { return map_; }
    // The widget's point of a node of the map.
    QPointF NodePoint(int index, const QRectF& area) const;
    // Draws the map into any paint device (the widget, an image, an SVG file).
    void Render(QPainter& painter, const QRectF& area) const;
    // Writes the map as PNG or SVG by the file's extension; false when it could not be written.
    bool SaveImage(const QString& path) const;

  signals:
    void NodeClicked(int row);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    SMeshMap map_;
};
