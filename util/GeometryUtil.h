// Geometry and colour routines of the utility library.
#pragma once

#include <windows.h>

// The width and height of the bounding box of a width x height rectangle turned by angle
// degrees, in place. Returns 1.
int GetRotatedExtent(double angle, double& width, double& height);
// The same for integer sizes: the results are truncated toward zero (and held to the int range).
int GetRotatedExtentInt(double angle, int& width, int& height);

// Distance from the point (x, y) to the segment from (x1, y1) to (x2, y2).
double DistancePointToSegment(double x, double y, double x1, double y1, double x2, double y2);
double DistancePointToPoint(double x1, double y1, double x2, double y2);
// Distance from (x, y) to the circle of radius r about (cx, cy); the centre itself is r away.
double DistancePointToCircle(double x, double y, double cx, double cy, double r);
// Distance from (x, y) to the arc of radius r about (cx, cy) from the start angle over the sweep
// (radians). Angles are not wrapped beyond 2 pi.
double DistancePointToArc(double x, double y, double cx, double cy, double r, double start, double sweep);

// Area and perimeter of the closed polygon of count points; 0.0 for a count of 0 or less. The
// differences along each edge are taken in 64 bits, so no pair of coordinates overflows.
double PolygonArea(int count, const POINT* points);
double PolygonPerimeter(int count, const POINT* points);

// Moves (x1, y1) onto the nearest horizontal, vertical or diagonal line through (x0, y0).
void SnapTo45Degrees(int x0, int y0, int& x1, int& y1);

// 1 when (x, y) lies inside the polygon (crossing-number test, left and bottom edges inside,
// right and top edges outside), else 0.
BOOL PointInPolygon(int count, const POINT* points, int x, int y);

// The candidate, or the reference's inverse when the two colours are too alike to tell apart
// (their red, green and blue differ by less than 30 in all).
COLORREF GetContrastColor(COLORREF reference, COLORREF candidate);

// value times the whole number of resolution units per point (resolution / 72, truncated), held
// to the int range.
int ScaleByPointsPerInch(int value, int resolution);

double Square(double x);
