#!/usr/bin/env python3
# Writes the hostile plot seeds of corpus/plot: nesting at the reader's cap
# (256 elements deep) and beyond it, many sibling objects and animation
# frames, meshes whose declared size does not match their points, a large
# mesh and a long polyline. Run from this folder after changing it.
import os

HEAD = '<?xml version="1.0" encoding="UTF-8"?>\n<Canvas Width="120" Height="80">'
CAP = 256


def write(name, body):
    with open(os.path.join('corpus', 'plot', name), 'w') as f:
        f.write(HEAD + body + '</Canvas>\n')


def scene2d(inner):
    return '<Scene2d><CoordinateSystem2d>' + inner + '</CoordinateSystem2d></Scene2d>'


def scene3d(inner):
    return '<Scene3d><CoordinateSystem3d>' + inner + '</CoordinateSystem3d></Scene3d>'


POINT2D = '<Obj2d Type="Point2d"><Img2d><Pt2d Position="1 2"></Pt2d></Img2d></Obj2d>'
SPHERE = '<Obj3d Type="Sphere"><Img3d><Sphere Center="0 0 1" Radius="0.5"></Sphere></Img3d></Obj3d>'


def nested(tag, n, leaf):
    return '<%s>' % tag * n + leaf + '</%s>' % tag * n


# Canvas, scene and coordinate system above, object, image and primitive below.
write('nested_group2d_cap.xpd', scene2d(nested('Group2d', CAP - 6, POINT2D)))
write('nested_group2d_deep.xpd', scene2d(nested('Group2d', 5000, POINT2D)))
write('nested_group3d_cap.xpd', scene3d(nested('Group3d', CAP - 6, SPHERE)))
write('nested_group3d_deep.xpd', scene3d(nested('Group3d', 5000, SPHERE)))
write('nested_transform2d_cap.xpd', scene2d(
    ''.join('<Transform2d Type="Translate2d"><Tr2d Shift="0.01 0"></Tr2d>' for _ in range(CAP - 6)) +
    POINT2D + '</Transform2d>' * (CAP - 6)))
write('siblings_obj2d.xpd', scene2d(POINT2D * 2500))
write('siblings_obj3d.xpd', scene3d(SPHERE * 500))
write('frames_img2d.xpd', scene2d(
    '<Obj2d Type="Point2d">' +
    ''.join('<Img2d Param="%d"><Pt2d Position="%d 1"></Pt2d></Img2d>' % (i, i % 7) for i in range(2500)) +
    '</Obj2d>'))
write('frames_img3d.xpd', scene3d(
    '<Obj3d Type="Sphere">' +
    ''.join('<Img3d Param="%d"><Sphere Center="%d 0 0" Radius="0.5"></Sphere></Img3d>' % (i, i % 5)
            for i in range(2000)) + '</Obj3d>'))
write('mesh_declared_huge.xpd', scene3d(
    '<Obj3d Type="Surface"><Img3d><Mesh3d UMesh="1000000" VMesh="1000000">' +
    '<P3>0 0 0</P3><P3>1 0 0</P3><P3>0 1 0</P3><P3>1 1 1</P3></Mesh3d>' +
    '<Field3d Anchor="0 0 0" Delta="1 1 1" XMesh="100000" YMesh="100000" ZMesh="100000">' +
    '<P3>1 0 0</P3></Field3d></Img3d></Obj3d>'))
write('mesh_big.xpd', scene3d(
    '<Obj3d Type="Surface"><Img3d><Mesh3d UMesh="120" VMesh="120">' +
    ''.join('<P3>%d %d %d</P3>' % (i % 120, i // 120, (i * 7) % 11) for i in range(120 * 120)) +
    '</Mesh3d></Img3d></Obj3d>'))
write('polyline_long.xpd', scene2d(
    '<Obj2d Type="Curve2d"><Img2d><Pts2d>' +
    ''.join('<P2>%d %d</P2>' % (i, (i * 37) % 101) for i in range(12000)) +
    '</Pts2d></Img2d></Obj2d>'))
write('siblings_objstyle.xpd', scene2d(
    '<ObjStyle Type="Default" PointSize="1"></ObjStyle>' * 2000 + POINT2D * 100 +
    '<ObjStyle Type="Point2d" PointColor="#00ff00"></ObjStyle>' * 2000 + POINT2D))
