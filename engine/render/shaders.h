/*
 * Holds GLSL source as string constants: vertex and fragment stage bodies, and a common piece for
 * the lit pair. A vertex output and the fragment input it feeds must agree in name, type and flat
 * qualifier under the same defines, so both ends change together. kLitCommon supplies FACE_COLOR
 * and rollOff, so it has to come after the defines it tests and before the stage that uses them.
 * Attribute locations are fixed in the text, and the vertex arrays that feed a program must match
 * them.
 */
#pragma once
// Shader bodies, in the subset of GLSL that both 3.30 core and ES 3.00 accept;
// gl::buildProgram puts the version line and precisions in front.

namespace engine::shaders {

// The lit shader is built once per combination of what a draw uses, chosen by
// these defines: LIT (else unlit colour), FLAT (a mesh whose faces are flat:
// its lighting is the same across each face, so it is worked out per vertex),
// SHADOWED (samples the shadow map), FOG, TEXTURED (else the colour alone),
// CUTOUT (discards clear texels), TWO_SIDED (a round mesh drawn without
// culling: its back faces turn the normal round). A software rasteriser pays for every branch
// and every interpolated input on every pixel, so what a draw doesn't use is
// left out, not switched off, and what is the same across a face or an
// instance goes in flat inputs, which cost no interpolation.
inline constexpr const char* kLitCommon = R"(
#if defined(FLAT) && !defined(TEXTURED) && !defined(SHADOWED)
#define FACE_COLOR  // the whole lit colour is the same across a face
#endif
#ifdef LIT
// Bright surfaces (sunlit ice) roll off instead of clipping to flat white:
// above 0.8 a channel tends to 1 as 0.8 + 0.2 x / (x + 0.2) for x over 0.8,
// which is c - x x / (x + 0.2).
vec3 rollOff(vec3 c) {
  vec3 over = max(c - 0.8, 0.0);
  return c - over * over / (over + 0.2);
}
#endif
)";

// FLAT and SHADOWED both need LIT, which declares the normal they use. Ambient light is scaled by
// 0.85 + 0.15 n.y: 1.0 facing up, 0.85 sideways, 0.7 down. With a shadow strength of 0.6, vBase
// keeps 0.4 of the direct light and vDirect carries the other 0.6. For fog from 20 to 60, uFog is
// (0.025, 0.5), so a point 40 away gets a vEye of length 1. The floor of 1e-8 keeps a zero scale
// from dividing by zero.
inline constexpr const char* kLitVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aM0;
layout(location = 4) in vec4 aM1;
layout(location = 5) in vec4 aM2;
layout(location = 6) in vec4 aM3;
layout(location = 7) in vec4 aColor;
layout(location = 8) in vec4 aParams;  // tiling x, tiling y, unlit, receives shadows
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform float uNormalBias;
uniform vec3 uCameraPos;
#ifdef LIT
uniform vec3 uLightDir;  // the way the light travels
uniform vec3 uLightColor;
uniform vec3 uAmbient;
#endif
#ifdef FLAT
// Colour times ambient light (with the direct light unless shadowed, and
// when FACE_COLOR all of it, rolled off), and alpha.
flat out vec4 vBase;
#ifdef SHADOWED
uniform float uShadowStrength;
flat out vec3 vDirect;  // colour times the direct light a shadow takes away
#endif
#else
flat out vec4 vColor;
#endif
#if defined(LIT) && !defined(FLAT)
out vec3 vNormal;
// Colour times the ambient light facing sideways and its gain facing up,
// and times the direct light.
flat out vec3 vAmbient;
flat out vec3 vAmbientUp;
flat out vec3 vSun;
#endif
#ifdef TEXTURED
out vec2 vUv;
#endif
#ifdef SHADOWED
out vec3 vLight;  // shadow map coordinates and depth, 0..1
#endif
#ifdef FOG
uniform vec3 uFog;  // one over (end - start), start over (end - start)
out vec3 vEye;  // from the camera, over the fog's width; linear across a triangle, unlike its length
#endif
void main() {
  mat4 m = mat4(aM0, aM1, aM2, aM3);
  vec4 w = m * vec4(aPos, 1.0);
#ifdef LIT
  // Rotation times scale: dividing by the squared axis scales is the inverse transpose.
  vec3 s2 = vec3(dot(aM0.xyz, aM0.xyz), dot(aM1.xyz, aM1.xyz), dot(aM2.xyz, aM2.xyz));
  vec3 normal = mat3(m) * (aNormal / max(s2, vec3(1e-8)));
#endif
#ifdef FLAT
  vec3 n = normalize(normal);
  // The side the camera sees: the same for the whole of a flat face.
  n = dot(n, uCameraPos - w.xyz) >= 0.0 ? n : -n;
  float ndl = max(dot(n, -uLightDir), 0.0);
  vec3 base = aColor.rgb * uAmbient * (0.85 + 0.15 * n.y);
  vec3 direct = aColor.rgb * uLightColor * ndl;
#if defined(SHADOWED)
  // base + direct * mix(1, lit, strength), with the part a shadow keeps in the base.
  vBase = vec4(base + direct * (1.0 - uShadowStrength), aColor.a);
  vDirect = direct * uShadowStrength;
#elif defined(FACE_COLOR)
  vBase = vec4(rollOff(base + direct), aColor.a);
#else
  vBase = vec4(base + direct, aColor.a);
#endif
#else
  vColor = aColor;
#endif
#if defined(LIT) && !defined(FLAT)
  vNormal = normal;
  vAmbient = aColor.rgb * uAmbient * 0.85;
  vAmbientUp = aColor.rgb * uAmbient * 0.15;
  vSun = aColor.rgb * uLightColor;
#endif
#ifdef TEXTURED
  // Images have their top row first; meshes put v = 0 at the bottom.
  vUv = vec2(aUv.x, 1.0 - aUv.y) * aParams.xy;
#endif
#ifdef SHADOWED
  // The light's projection is orthographic (w = 1): no divide per pixel.
  vec4 lp = uLightViewProj * vec4(w.xyz + normalize(normal) * uNormalBias, 1.0);
  vLight = lp.xyz / lp.w * 0.5 + 0.5;
#endif
#ifdef FOG
  vEye = (w.xyz - uCameraPos) * uFog.x;
#endif
  gl_Position = uViewProj * w;
}
)";

inline constexpr const char* kLitFragment = R"(
#ifdef FLAT
flat in vec4 vBase;
#ifdef SHADOWED
flat in vec3 vDirect;
#endif
#else
flat in vec4 vColor;
#endif
#if defined(LIT) && !defined(FLAT)
in vec3 vNormal;
flat in vec3 vAmbient;
flat in vec3 vAmbientUp;
flat in vec3 vSun;
uniform vec3 uLightDir;  // the way the light travels
#endif
#ifdef TEXTURED
in vec2 vUv;
uniform sampler2D uTex;
#endif
#ifdef SHADOWED
in vec3 vLight;
// The map's outermost texels hold no caster and a depth reference is clamped
// to 0..1, so a tap outside the map's sides, or nearer than its near side,
// reads lit.
uniform sampler2DShadow uShadow;
#if !defined(FLAT)
uniform float uShadowStrength;
#endif
#endif
#ifdef CUTOUT
uniform float uAlphaCut;
#endif
#ifdef FOG
in vec3 vEye;
uniform vec3 uFog;  // one over (end - start), start over (end - start)
uniform vec3 uFogColor;
#endif
out vec4 fragColor;

void main() {
#ifdef FLAT
  vec4 tint = vBase;
#else
  vec4 tint = vColor;
#endif
#ifdef TEXTURED
  vec4 texel = texture(uTex, vUv);
#else
  vec4 texel = vec4(1.0);
#endif
#ifdef CUTOUT
  if (texel.a * tint.a < uAlphaCut) discard;
#endif
#ifdef SHADOWED
  // One hardware-filtered tap: the sampler compares and blends 2x2 texels.
  // Beyond the map's far side is lit.
  float lit = max(texture(uShadow, vLight), step(1.0, vLight.z));
#endif
#if defined(FACE_COLOR)
  vec3 color = vBase.rgb;
#elif defined(FLAT) && defined(SHADOWED)
  vec3 color = rollOff(texel.rgb * (vBase.rgb + vDirect * lit));
#elif defined(FLAT)
  vec3 color = rollOff(texel.rgb * vBase.rgb);
#elif defined(LIT)
  float r = inversesqrt(dot(vNormal, vNormal));
#ifdef TWO_SIDED
  r = gl_FrontFacing ? r : -r;
#endif
  float direct = max(dot(vNormal, uLightDir) * -r, 0.0);
#ifdef SHADOWED
  direct *= lit * uShadowStrength + (1.0 - uShadowStrength);
#endif
  vec3 color = rollOff(texel.rgb * (vAmbient + vAmbientUp * (vNormal.y * r) + vSun * direct));
#else
  vec3 color = texel.rgb * vColor.rgb;
#endif
#ifdef FOG
  float f = clamp(length(vEye) - uFog.y, 0.0, 1.0);
  color = mix(color, uFogColor, f);
#endif
  fragColor = vec4(color, texel.a * tint.a);
}
)";

// Position and matrix columns sit at the same locations as in kLitVertex, so one attribute layout
// can feed both. The brackets matter for cost: two matrix-by-vector products per vertex instead of
// a full matrix product.
inline constexpr const char* kDepthVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 3) in vec4 aM0;
layout(location = 4) in vec4 aM1;
layout(location = 5) in vec4 aM2;
layout(location = 6) in vec4 aM3;
uniform mat4 uLightViewProj;
void main() {
  gl_Position = uLightViewProj * (mat4(aM0, aM1, aM2, aM3) * vec4(aPos, 1.0));
}
)";

// Depth is written by the fixed pipeline, so there is nothing to output, but an ES 3.00 program
// does not link without a fragment stage.
inline constexpr const char* kDepthFragment = R"(
void main() {}
)";

// Needs no attributes, just a draw of three vertices: they land at (-1, -1), (3, -1) and (-1, 3),
// one triangle that covers the whole screen without a diagonal seam. Depth comes out as exactly 1,
// so against a buffer cleared to 1 a depth test must let equal values pass.
inline constexpr const char* kSkyVertex = R"(
uniform mat4 uInvViewProj;  // of the camera's rotation only
out vec3 vDir;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  // The view ray is linear across the screen, so it can be interpolated.
  vec4 w = uInvViewProj * vec4(p, 1.0, 1.0);
  vDir = w.xyz / w.w;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// The interpolated direction is not of unit length, so y is normalised first. The fade t (2 - t)
// turns 0.5 into 0.75. Below the horizon the factor 5 finishes the fade early: uGround is reached
// at y = -0.2, while uTop needs y = 1.
inline constexpr const char* kSkyFragment = R"(
in vec3 vDir;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uGround;
out vec4 fragColor;
void main() {
  float y = vDir.y * inversesqrt(dot(vDir, vDir));
  float up = clamp(y, 0.0, 1.0), down = clamp(-y * 5.0, 0.0, 1.0);
  // Quick to fade near the horizon, slow towards the top.
  vec3 c = y >= 0.0 ? mix(uHorizon, uTop, up * (2.0 - up)) : mix(uHorizon, uGround, down * (2.0 - down));
  fragColor = vec4(c, 1.0);
}
)";

// For corners at x = ±0.5 the round case gives (±0.866, -0.5) and (0, 1), an equilateral triangle
// whose inscribed circle has radius 0.5, just the disc the fragment stage draws. Both upper
// corners land on (0, 1), which is what collapses the second triangle. vCorner is passed on
// unrotated, so the shape is worked out in the sprite's own space, while the rotation turns it in
// the plane of uRight and uUp.
inline constexpr const char* kParticleVertex = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 aPosSize;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aExtra;  // rotation (radians), shape
uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;
out vec2 vCorner;
flat out vec4 vColor;
flat out float vShape;
void main() {
  // A round sprite is drawn as one triangle round its disc (the strip's second
  // triangle collapses): the rasteriser sets up half the triangles per sprite.
  vec2 corner = aExtra.y > 0.5 ? aCorner
                               : (aCorner.y < 0.0 ? vec2(aCorner.x * 1.7320508, -0.5) : vec2(0.0, 1.0));
  float c = cos(aExtra.x), s = sin(aExtra.x);
  vec2 r = vec2(corner.x * c - corner.y * s, corner.x * s + corner.y * c);
  vec3 w = aPosSize.xyz + (uRight * r.x + uUp * r.y) * aPosSize.w;
  vCorner = corner;
  vColor = aColor;
  vShape = aExtra.y;
  gl_Position = uViewProj * vec4(w, 1.0);
}
)";

// A round sprite is solid to radius 0.25 and gone at 0.5; at 0.375 it has half its alpha. The
// discard drops the triangle's tips outside the disc.
inline constexpr const char* kParticleFragment = R"(
in vec2 vCorner;
flat in vec4 vColor;
flat in float vShape;
out vec4 fragColor;
void main() {
  float a = vShape > 0.5 ? 1.0 : 1.0 - smoothstep(0.25, 0.5, length(vCorner));
  if (a <= 0.0) discard;
  fragColor = vec4(vColor.rgb, vColor.a * a);
}
)";

// Positions are already in world space, with no model matrix. The colour is interpolated, not
// flat, so it can fade from vertex to vertex.
inline constexpr const char* kRibbonVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// Alpha is multiplied in but the colour is not premultiplied by it, so blending has to weigh the
// colour by source alpha.
inline constexpr const char* kRibbonFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() { fragColor = texture(uTex, vUv) * vColor; }
)";

// Pixels from the bottom left become clip coordinates: on a screen 1280 wide, x = 320 gives -0.5.
// uScreen must not be zero. Every vertex has the same depth, so what covers what is up to the draw
// order.
inline constexpr const char* kUiVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// A texture times a colour alone is the quickest textured shader; text is drawn
// with it too (its atlas is sampled as white with coverage for alpha).
inline constexpr const char* kUiPictureFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() { fragColor = texture(uTex, vUv) * vColor; }
)";

// Leaves the vertex stage's vUv unread, which still links, and has no uTex, so asking for that
// uniform's location gives -1.
inline constexpr const char* kUiSolidFragment = R"(
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// The benchmarks' floor: what a frame costs with next to no shading.
inline constexpr const char* kFloorFragment = R"(
out vec4 fragColor;
void main() { fragColor = vec4(0.5, 0.5, 0.5, 1.0); }
)";

}  // namespace engine::shaders
