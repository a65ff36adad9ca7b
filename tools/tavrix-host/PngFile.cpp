/*
 * Checks the size and buffer, then chains the Windows Imaging Component steps: factory, file
 * stream, PNG encoder, one frame, the frame's size and format, the pixels, and a commit of the
 * frame and then the encoder. Each step runs only while every earlier one succeeded, so the result
 * is the status of the first failure, or S_OK.
 */
#include "PngFile.h"

#include <windows.h>

#include <wincodec.h>
#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

HRESULT WritePng(const std::wstring& path, int width, int height, const std::vector<uint8_t>& rows)
{
    // Three bytes per pixel with no padding; for width 100 and height 50, the stride is 300 and
    // rows needs at least 15000 bytes.
    const UINT stride = static_cast<UINT>(width) * 3;
    if (width <= 0 || height <= 0 || rows.size() < static_cast<size_t>(stride) * height)
        return E_INVALIDARG;
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> options;
    HRESULT status = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
    if (SUCCEEDED(status))
        status = factory->CreateStream(&stream);
    if (SUCCEEDED(status))
        status = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE);
    if (SUCCEEDED(status))
        status = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder);
    if (SUCCEEDED(status))
        status = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
    if (SUCCEEDED(status))
        status = encoder->CreateNewFrame(&frame, &options);
    if (SUCCEEDED(status))
        status = frame->Initialize(options.Get());
    if (SUCCEEDED(status))
        status = frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height));
    // The encoder may offer another format than the one asked for: ours must be taken as is.
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (SUCCEEDED(status))
        status = frame->SetPixelFormat(&format);
    // SetPixelFormat writes back the format the encoder chose, and any format other than 24bpp BGR
    // is refused.
    if (SUCCEEDED(status) && !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR))
        status = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    if (SUCCEEDED(status))
        status = frame->WritePixels(static_cast<UINT>(height), stride, static_cast<UINT>(rows.size()),
                                    const_cast<BYTE*>(rows.data()));
    if (SUCCEEDED(status))
        status = frame->Commit();
    if (SUCCEEDED(status))
        status = encoder->Commit();
    return status;
}
