"""Makes the scene fixtures take_export is checked on with a third-party
writer: Blender imports each BVH file given and exports it as FBX (Y up,
and once Z up), binary glTF and Collada. Blender 3.4 (Debian's) only is
needed to make them again; CI uses the committed files.

    ./build/native/take_export --demo --frames 48 -o /tmp/walk.bvh
    blender -b --factory-startup --python tools/make_scene_fixtures.py -- \\
        interop/fixtures/scene /tmp/walk.bvh fuzz/bvh_input_corpus/end_sites_and_partial.bvh
"""
import builtins
import os
import sys

import bpy
import io_anim_bvh.import_bvh as import_bvh

# Blender 3.4's BVH importer opens its file with mode 'rU', which Python
# 3.11 no longer accepts.
import_bvh.open = lambda path, mode="r", *rest, **named: builtins.open(path, mode.replace("U", ""), *rest, **named)


def clear():
    bpy.ops.object.select_all(action="SELECT")
    bpy.ops.object.delete()
    for action in list(bpy.data.actions):
        bpy.data.actions.remove(action)
    for armature in list(bpy.data.armatures):
        bpy.data.armatures.remove(armature)


def convert(bvh, out):
    name = os.path.splitext(os.path.basename(bvh))[0]
    clear()
    # BVH lengths as centimetres, so that Blender's metres are the usual size.
    bpy.ops.import_anim.bvh(filepath=bvh, global_scale=0.01, update_scene_fps=True, update_scene_duration=True)
    # The Collada exporter bakes the scene's whole range: make it the take's.
    start, end = bpy.context.object.animation_data.action.frame_range
    bpy.context.scene.frame_start, bpy.context.scene.frame_end = int(start), int(end)
    bpy.ops.export_scene.fbx(filepath=os.path.join(out, name + ".fbx"), bake_anim=True)
    bpy.ops.export_scene.fbx(filepath=os.path.join(out, name + "_zup.fbx"), bake_anim=True, axis_up="Z",
                             axis_forward="Y")
    bpy.ops.export_scene.gltf(filepath=os.path.join(out, name + ".glb"), export_format="GLB",
                              export_animations=True)
    if hasattr(bpy.ops.wm, "collada_export"):
        bpy.ops.wm.collada_export(filepath=os.path.join(out, name + ".dae"), include_animations=True)


arguments = sys.argv[sys.argv.index("--") + 1:]
os.makedirs(arguments[0], exist_ok=True)
for path in arguments[1:]:
    convert(os.path.abspath(path), os.path.abspath(arguments[0]))
