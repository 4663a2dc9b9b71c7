#pragma once

#include "platform/d3d9/D3D9.h"

namespace KX2 {

// Gives up a reference on a Direct3D object, if held, and forgets it.
template <class Object>
void ReleaseD3D(Object*& object) {
    if (object) object->Release();
    object = nullptr;
}

// The states the engine draws with: no lighting, alpha blending over the
// destination, bilinear sampling, texture stage 0 over the vertex colour.
inline void SetBaseRenderStates(IDirect3DDevice9* device) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
}

}  // namespace KX2
