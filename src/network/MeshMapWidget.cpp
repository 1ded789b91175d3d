// Drawing and picking on the mesh map.
#include "network/MeshMapWidget.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>

#include <cmath>

namespace {

// The node radius in pixels. Picking accepts a press within 1.8 of these radii (16.2 px).
constexpr double kNodeRadius = 9;

// Unpacks 0x00RRGGBB, the format that LinkQualityColour returns.
QColor ToColor(std::uint32_t rgb) {
    return QColor(static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
                  static_cast<int>(rgb & 0xFF));
}

// A coordinator is a hexagon with corners 1.5r from the centre. An end device is a triangle, apex
// up, 2r wide. Every other type is a circle of radius r. The legend uses the same function, so its
// shapes match the map's.
void DrawShape(QPainter& painter, std::uint8_t type, QPointF at, double r) {
    switch (type) {
        case kCoordinator: {
            QPolygonF hexagon;
            for (int i = 0; i < 6; ++i)
                hexagon << at + QPointF(1.5 * r * std::cos(i * M_PI / 3),
                                        1.5 * r * std::sin(i * M_PI / 3));
            painter.drawPolygon(hexagon);
            break;
        }
        case kEndDevice: {
            QPolygonF triangle;
            triangle << at + QPointF(0, -r) << at + QPointF(r, 0.8 * r)
                     << at + QPointF(-r, 0.8 * r);
            painter.drawPolygon(triangle);
            break;
        }
        default:
            painter.drawEllipse(at, r, r);
            break;
    }
}

// Routers, PAN and any unknown type all share the green fill.
QColor Fill(std::uint8_t type) {
    switch (type) {
        case kCoordinator:
            return QColor(0x2E, 0x5E, 0xAA);
        case kEndDevice:
            return QColor(0xF2, 0xA5, 0x3A);
        default:
            return QColor(0x4C, 0xA6, 0x6B);
    }
}

}  // namespace

CMeshMapWidget::CMeshMapWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("networkMap"));
    setMinimumSize(320, 240);
    // The white window palette also paints any part of the widget that Render does not cover.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
}

void CMeshMapWidget::SetMap(SMeshMap map) {
    // update() only schedules a repaint; the drawing happens in paintEvent.
    map_ = std::move(map);
    update();
}

QPointF CMeshMapWidget::NodePoint(int index, const QRectF& area) const {
    const SMapNode& node = map_.nodes[static_cast<std::size_t>(index)];
    const double margin = 40;
    // Unit coordinates scale by half the shorter side, less a 40 px margin, and never below 10 px.
    // For example, an 800x600 area gives half 260, so x 0.5 lands 130 px right of the centre.
    const double half = std::max(10.0, std::min(area.width(), area.height()) / 2 - margin);
    return area.center() + QPointF(node.x * half, node.y * half);
}

void CMeshMapWidget::Render(QPainter& painter, const QRectF& area) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(area, Qt::white);
    // Links are drawn first, so the node shapes cover their ends.
    for (const SMapLink& link : map_.links) {
        const QPointF a = NodePoint(link.from, area);
        const QPointF b = NodePoint(link.to, area);
        // Parent links are solid grey. Neighbour links are dashed in their LQI colour.
        if (link.parent) {
            painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1.5));
        } else {
            QPen pen(ToColor(LinkQualityColour(link.lqi)), 2.2, Qt::DashLine);
            painter.setPen(pen);
        }
        painter.drawLine(a, b);
    }
    QFont font = painter.font();
    font.setPointSizeF(7.5);
    painter.setFont(font);
    for (std::size_t i = 0; i < map_.nodes.size(); ++i) {
        const SMapNode& node = map_.nodes[i];
        const QPointF at = NodePoint(static_cast<int>(i), area);
        // A selected node gets a 3 px blue outline instead of the 1 px dark grey one.
        painter.setPen(QPen(node.selected ? QColor(Qt::blue) : QColor(0x30, 0x30, 0x30),
                            node.selected ? 3 : 1));
        // A failed node is filled dark red whatever its type.
        painter.setBrush(node.failed ? QColor(0x7F, 0, 0) : Fill(node.type));
        DrawShape(painter, node.type, at, kNodeRadius);
        painter.setPen(Qt::black);
        const QString label = QString::fromLatin1(node.label.c_str());
        // The label is centred in a 120 by 14 px box just below the shape.
        painter.drawText(QRectF(at.x() - 60, at.y() + kNodeRadius + 1, 120, 14),
                         Qt::AlignHCenter | Qt::AlignTop, label);
    }
    // Legend.
    const QPointF origin = area.topLeft() + QPointF(12, 16);
    const std::pair<std::uint8_t, const char*> kinds[] = {
        {kCoordinator, "Coordinator"}, {kRouter, "Router"}, {kEndDevice, "End Device"}};
    for (int i = 0; i < 3; ++i) {
        const QPointF at = origin + QPointF(0, 20 * i);
        painter.setPen(QColor(0x30, 0x30, 0x30));
        painter.setBrush(Fill(kinds[i].first));
        DrawShape(painter, kinds[i].first, at, 6);
        painter.setPen(Qt::black);
        painter.drawText(at + QPointF(14, 4), QString::fromLatin1(kinds[i].second));
    }
    const QPointF lqi = origin + QPointF(0, 64);
    painter.drawText(lqi + QPointF(0, 4), QStringLiteral("LQI"));
    // Eleven 8 px swatches, for the qualities 0, 25, 51, 76 and so on up to 255, by integer
    // division.
    for (int i = 0; i <= 10; ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ToColor(LinkQualityColour(i * 255 / 10)));
        painter.drawRect(QRectF(lqi.x() + 26 + i * 8, lqi.y() - 4, 8, 8));
    }
}

void CMeshMapWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The same Render draws the widget, the saved PNG and the saved SVG, so exports look like the
    // screen.
    Render(painter, rect());
}

void CMeshMapWidget::mousePressEvent(QMouseEvent* event) {
    const QRectF area = rect();
    int best = -1;
    // Picking finds the nearest node centre within the limit. Because the test is <=, an equal
    // distance goes to the later node. The signal carries the node's list row, not its map index.
    double bestDistance = kNodeRadius * 1.8;
    for (std::size_t i = 0; i < map_.nodes.size(); ++i) {
        const QPointF d = NodePoint(static_cast<int>(i), area) - event->position();
        const double distance = std::hypot(d.x(), d.y());
        if (distance <= bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    if (best >= 0)
        emit NodeClicked(map_.nodes[static_cast<std::size_t>(best)].row);
}

bool CMeshMapWidget::SaveImage(const QString& path) const {
    // Each side is at least 800x600, or larger when the widget is.
    const QSize size = this->size().expandedTo(QSize(800, 600));
    // Only a ".svg" ending, in any case, gives vector output. Every other path is written as PNG
    // whatever its extension.
    if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        QSvgGenerator svg;
        svg.setFileName(path);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(QStringLiteral("Network Map"));
        QPainter painter;
        if (!painter.begin(&svg))
            return false;
        Render(painter, QRectF(QPointF(0, 0), size));
        return painter.end();
    }
    // The image starts uninitialised, but Render fills the whole area white first.
    QImage image(size, QImage::Format_ARGB32);
    QPainter painter(&image);
    Render(painter, QRectF(QPointF(0, 0), size));
    // The painter is ended before the save, so all drawing is in the image.
    painter.end();
    return image.save(path, "PNG");
}
